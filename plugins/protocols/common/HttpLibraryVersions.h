#pragma once

#include <vector>

#include "velmar/LibraryVersions.h"

namespace velmar::protocols {

// The libraries a protocol plugin that works over tessik's HTTP access runs with: libcurl, as
// it reports itself at run time. tessik::Error when HTTP access cannot be loaded.
std::vector<velmar::LibraryVersion> httpLibraryVersions();

}  // namespace velmar::protocols
