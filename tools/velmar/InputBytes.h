#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tessik/RandomAccess.h"
#include "velmar/PluginLoader.h"

namespace velmar::cli {

// Every byte of an input: "-" is standard input, read to its end; a local path is read
// directly (a pipe or FIFO too); a URI is read through the protocol plugin of its scheme.
// tessik::Error when it cannot be read.
std::vector<std::uint8_t> readInputBytes(const velmar::PluginLoader& plugins,
                                         const std::string& input);

// A WebP file from standard input ("-") or a local pipe or device, which cannot be read
// twice: as many bytes as its RIFF header says the file has, then no more (the rest of a
// stream, /dev/zero's endless zeros, is left alone). Anything that does not start like a
// WebP file ends after its first 12 bytes, enough to tell what it is. tessik::Error when it
// cannot be read.
std::vector<std::uint8_t> readWebPStream(const std::string& input);

// Every byte of a random-access source, read block by block, so that memory follows the
// bytes that arrive whatever size the source claims. tessik::Error when reading fails.
std::vector<std::uint8_t> readAllBytes(tessik::RandomAccess& source);

// How messages name an input: "standard input" for "-", the text itself otherwise.
std::string inputName(const std::string& input);

}  // namespace velmar::cli
