#pragma once

#include <webp/demux.h>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tessik/FileLayoutExtension.h"
#include "tessik/StreamAccess.h"

namespace velmar::webp {

// A metadata chunk the demuxer found: its node name ("ICCP", "EXIF", "XMP"), where its
// payload starts and the payload's size as its header declares it.
struct MetadataChunkPlace {
    std::string name;
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
};

// What libwebp's demuxer makes of a WebP container, as far as the extractor asks, and the
// container's layout where asked for.
struct ContainerScan {
    WebPDemuxState state = WEBP_DEMUX_PARSE_ERROR;
    // The VP8X feature flags; 0 when the demuxer gave up or the file has no VP8X chunk.
    std::uint32_t formatFlags = 0;
    // The metadata chunks the demuxer found (the first of each kind the flags announce), in
    // the order ICCP, EXIF, XMP.
    std::vector<MetadataChunkPlace> metadataChunks;
    // The first payload byte of the alpha chunk libwebp's decoder pairs with the image (the
    // last "ALPH" before the image chunk of an extended file, or of a bare stream that starts
    // with one); empty when the decoder would use none. Bits 0-1 give the compression, bits
    // 2-3 the filter.
    std::optional<std::uint8_t> alphaHeader;
    // The stream's length.
    std::uint64_t fileSize = 0;
    // With `withLayout`: the top-level chunks, the coding, the animation's loop count and
    // frame durations, and whether the file holds all its structure.
    std::optional<tessik::FileLayout> layout;
};

// Runs the demuxer (WebPDemuxPartial) over the whole stream, as if every byte were in memory,
// while reading only what it looks at: the container header, the header of each chunk it
// walks through, and the first bytes of each chunk's payload (the VP8X, ANIM and ANMF
// fields, the frame header of an image chunk). The other bytes are never read, so opening a
// large file, or one behind a slow link, costs a few small reads. The stream length comes
// from seeking to its end; where a read comes back short, the data ends there. The alpha
// header, and the layout, come from the same bytes. The layout of a file of more than a
// million chunks is refused with tessik::Error.
ContainerScan scanContainer(tessik::StreamAccess& stream, bool withLayout = false);

// The first ICCP, EXIF and XMP chunks of a RIFF file, found by walking its chunk headers as
// libwebp's decoder walks them (inside the RIFF size and the data, whatever the header flags
// say), in the order ICCP, EXIF, XMP: for a container the demuxer refuses although the decoder
// reads it (its last chunk without the padding byte, say). The walk stops at a chunk that runs
// past the data.
std::vector<MetadataChunkPlace> walkMetadataChunks(tessik::StreamAccess& stream);

}  // namespace velmar::webp
