#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tessik/RandomAccess.h"

namespace velmar::cli {

// One chunk of a WebP file: its four-character identifier, where its payload starts and the
// payload's size as the chunk header declares it.
struct WebPChunk {
    std::string id;
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
};

// What a WebP file's container says, from its chunk headers and the few bytes of frame
// headers, without decoding anything.
struct WebPContainer {
    std::uint64_t fileSize = 0;
    // The top-level chunks in file order; empty when the file is no RIFF WebP file.
    std::vector<WebPChunk> chunks;
    // The last chunk is cut short by the end of the file, or the file ends inside a header.
    bool cutShort = false;
    // "lossless" (VP8L), "lossy" (VP8), "lossy+alpha" (VP8 with ALPH); for an animation,
    // that of its frames ("lossy+alpha" when some have alpha), or "mixed" when lossy and
    // lossless frames meet; empty when no image data was found.
    std::string coding;
    bool animated = false;
    std::uint32_t loopCount = 0;           // 0: forever
    std::vector<std::uint32_t> durations;  // of each frame, in milliseconds

    // The number of images: the frames of an animation, 1 for a still file with image data.
    std::uint64_t frameCount() const;
    // The first chunk called `id`, or null.
    const WebPChunk* find(const std::string& id) const;
};

// Reads the container of the file `source` holds, header by header. Tolerant: what does not
// parse ends the listing (a file the extractor refuses is reported by the extractor); only a
// failure to read the source, or more than a million chunks, throw tessik::Error.
WebPContainer readWebPContainer(tessik::RandomAccess& source);

// The payload of `chunk`. tessik::Error when the file ends before it does.
std::vector<std::uint8_t> readChunkPayload(tessik::RandomAccess& source, const WebPChunk& chunk);

}  // namespace velmar::cli
