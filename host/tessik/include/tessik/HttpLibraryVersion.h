#pragma once

#include <string>

#include "tessik/Export.h"

namespace tessik {

// The version of libcurl that "http" and "https" access runs with, as libcurl reports it at
// run time ("7.88.1"). Loads the HTTP module when it is not loaded yet; tessik::Error "HTTP
// access is not available: {reason}" when it cannot be loaded.
TESSIK_API std::string httpLibraryVersion();

}  // namespace tessik
