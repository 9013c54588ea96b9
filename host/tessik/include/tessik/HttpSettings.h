#pragma once

#include <cstdint>
#include <string>

#include "tessik/Export.h"

namespace tessik {

// How URI access reaches "http" and "https" resources. Process-wide; a resource takes a copy
// when it is opened and keeps it for all of its requests. The defaults suit a person at a
// terminal: a dead server is given up within seconds, a slow one within minutes, and no
// answer can fill the memory or the disk beyond what a WebP file may hold.
struct TESSIK_API HttpSettings {
    // Giving up on a server that does not accept the connection.
    long connectTimeoutSeconds = 10;
    // Giving up on a transfer that moved no byte for this long.
    long stallTimeoutSeconds = 30;
    // Giving up on one request that has not finished after this long, however steadily its
    // bytes trickle in.
    long deadlineSeconds = 600;
    // Redirects followed at most; one more is an error. A redirect from https to http is
    // always refused.
    long maxRedirects = 5;
    // The largest body accepted, in bytes: by default that of the largest WebP file (4 GiB
    // of RIFF payload and the 8-byte RIFF header). A resource announced larger, or a body
    // that grows past it, is an error, found before the bytes are stored.
    std::uint64_t maxBodyBytes = (std::uint64_t{4} << 30) + 8;
    // Resources are read in blocks of this many bytes, each fetched with one range request
    // when it is first needed.
    std::uint64_t blockBytes = 256 * 1024;
    // Blocks kept in memory per open resource (least recently used go first).
    std::uint64_t cacheBlocks = 8;
    // Certificates to trust instead of the system's store (a PEM file); empty: the system's.
    std::string caBundle;
};

TESSIK_API HttpSettings httpSettings();
// tessik::InvalidArgument "HTTP block size and cache size must be positive" when blockBytes
// or cacheBlocks is 0.
TESSIK_API void setHttpSettings(const HttpSettings& settings);

}  // namespace tessik
