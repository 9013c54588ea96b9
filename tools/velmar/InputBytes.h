#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tessik/RandomAccess.h"
#include "velmar/PluginLoader.h"

namespace velmar::cli {

// The bytes of an input, read where they are asked for: a local regular file by positioned
// reads of its own; "-" (standard input), a local pipe, FIFO or device read once and held in
// memory, since they cannot be read twice (a WebP file as far as its RIFF header says, a PNG,
// JPEG or Netpbm file to its end, at most 4 GiB + 8 bytes; anything else only as far as its
// first 12 bytes, enough to tell what it is); a URI through the protocol plugin of
// its scheme. tessik::Error "Cannot open {path}: {reason}" when a local file cannot be
// opened, and when the input cannot be read.
std::shared_ptr<tessik::RandomAccess> openInputSource(const velmar::PluginLoader& plugins,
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
