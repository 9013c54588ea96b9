#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "velmar/PluginLoader.h"

namespace velmar::cli {

// Every byte of an input file: a local path read directly (a pipe or FIFO too), a URI read
// through the protocol plugin of its scheme. tessik::Error when it cannot be read.
std::vector<std::uint8_t> readInputBytes(const velmar::PluginLoader& plugins,
                                         const std::string& input);

}  // namespace velmar::cli
