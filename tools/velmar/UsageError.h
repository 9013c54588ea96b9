#pragma once

#include <stdexcept>

namespace velmar::cli {

// A mistake in the command line. The tool prints it with a hint to the help and exits 2,
// before any work is done.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

}  // namespace velmar::cli
