#pragma once

#include <cstdint>
#include <vector>

#include "../pictures/PictureMetadata.h"

namespace velmar::cli {

// `encoded`, a still WebP file, with the metadata added as ICCP, EXIF and XMP chunks
// (replacing any it had), assembled by libwebp's mux library into an extended file whose
// header flags say what it holds. The image data is kept byte for byte. tessik::Error when
// the mux library refuses the file.
std::vector<std::uint8_t> withMetadataChunks(const std::vector<std::uint8_t>& encoded,
                                             const PictureMetadata& metadata);

// The ICCP, EXIF and XMP chunks of a WebP file in memory; empty ones when it has none.
// tessik::Error when the mux library cannot read the file.
PictureMetadata metadataChunksOf(const std::vector<std::uint8_t>& file);

}  // namespace velmar::cli
