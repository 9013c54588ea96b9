#pragma once

#include <memory>
#include <string_view>

#include "tessik/StreamAccess.h"

namespace velmar::cli {

// The tool's standard output as a stream, unbuffered: every write goes to file descriptor 1
// at once and a failure (a full disk, a closed pipe) throws tessik::Error "Cannot write
// standard output: {reason}".
std::shared_ptr<tessik::StreamAccess> standardOutput();

// Writes text to standardOutput().
void printOut(std::string_view text);

}  // namespace velmar::cli
