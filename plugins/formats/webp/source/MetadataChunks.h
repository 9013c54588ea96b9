#pragma once

#include <webp/mux.h>
#include <webp/mux_types.h>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tessik/MetadataPayloads.h"

namespace velmar::webp {

// A metadata chunk: its identifier, the block of tessik::MetadataPayloads it holds and the
// flag of the extended header that announces it.
struct MetadataChunk {
    const char* id;
    std::optional<std::string> tessik::MetadataPayloads::*payload;
    WebPFeatureFlags flag;
};
// The metadata chunks, in the order the mux is given them.
inline constexpr MetadataChunk kMetadataChunks[] = {
    {"ICCP", &tessik::MetadataPayloads::icc, ICCP_FLAG},
    {"EXIF", &tessik::MetadataPayloads::exif, EXIF_FLAG},
    {"XMP ", &tessik::MetadataPayloads::xmp, XMP_FLAG},
};

// A mux of libwebp's, deleted with its owner.
struct MuxDeleter {
    void operator()(WebPMux* mux) const { WebPMuxDelete(mux); }
};
using Mux = std::unique_ptr<WebPMux, MuxDeleter>;

// The file `mux` assembles. tessik::Error when it cannot assemble one.
std::vector<std::uint8_t> assembledFile(WebPMux& mux);

// Whether `metadata` holds a block to write: present and not empty.
bool hasMetadataChunks(const tessik::MetadataPayloads& metadata);

// `encoded`, a still WebP file, with the blocks of `metadata` added as ICCP, EXIF and XMP
// chunks (replacing any it had; empty blocks are left out), assembled by libwebp's mux
// library into an extended file whose header flags say what it holds. The image data is kept
// byte for byte. tessik::Error when the mux library refuses the file or a chunk.
std::vector<std::uint8_t> withMetadataChunks(const std::vector<std::uint8_t>& encoded,
                                             const tessik::MetadataPayloads& metadata);

}  // namespace velmar::webp
