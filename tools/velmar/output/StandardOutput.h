#pragma once

#include <string_view>

#include "ByteSink.h"

namespace velmar::cli {

// The tool's standard output, unbuffered: every write goes to file descriptor 1 at once and
// a failure (a full disk, a closed pipe) throws a Failure about "standard output".
ByteSink& standardOutput();

// Writes text to standardOutput().
void printOut(std::string_view text);

}  // namespace velmar::cli
