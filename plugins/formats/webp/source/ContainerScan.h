#pragma once

#include <webp/demux.h>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tessik/StreamAccess.h"

namespace velmar::webp {

// What libwebp's demuxer makes of a WebP container, as far as the extractor asks.
struct ContainerScan {
    WebPDemuxState state = WEBP_DEMUX_PARSE_ERROR;
    // The VP8X feature flags; 0 when the demuxer gave up or the file has no VP8X chunk.
    std::uint32_t formatFlags = 0;
    // "ICCP", "EXIF", "XMP": the metadata chunks the demuxer found, in that order.
    std::vector<std::string> metadataChunks;
    // The first payload byte of the alpha chunk libwebp's decoder pairs with the image (the
    // last "ALPH" before the image chunk of an extended file, or of a bare stream that starts
    // with one); empty when the decoder would use none. Bits 0-1 give the compression, bits
    // 2-3 the filter.
    std::optional<std::uint8_t> alphaHeader;
};

// Runs the demuxer (WebPDemuxPartial) over the whole stream, as if every byte were in memory,
// while reading only what it looks at: the container header, the header of each chunk it
// walks through, and the first bytes of each chunk's payload (the VP8X, ANIM and ANMF
// fields, the frame header of an image chunk). The other bytes are never read, so opening a
// large file, or one behind a slow link, costs a few small reads. The stream length comes
// from seeking to its end; where a read comes back short, the data ends there. The alpha
// header comes from the same bytes.
ContainerScan scanContainer(tessik::StreamAccess& stream);

}  // namespace velmar::webp
