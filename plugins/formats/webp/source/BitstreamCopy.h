#pragma once

#include <cstdint>
#include <vector>

#include "tessik/MetadataPayloads.h"

namespace velmar::webp {

// `file`, a still WebP file, with its ICCP, EXIF and XMP chunks made what `metadata` says: a
// block it lacks (or holds empty) loses its chunk, a block it holds replaces the chunk unless
// the chunk holds that block already (EXIF compared without the "Exif\0\0" header), in which
// case the chunk stays as it is. Everything else (the image chunks, chunks of other kinds) is
// kept byte for byte, and libwebp's mux library assembles the result, as its webpmux tool
// does. A file the mux library refuses is rebuilt first from the chunks libwebp's decoder
// reads: the first ICCP, EXIF and XMP, the last ALPH before the image chunk, the image chunk,
// the chunks of other kinds, inside the RIFF size and the data; the header flags and canvas
// are made from those. tessik::Error "Image data ends early: ..." when the image chunk (or a
// chunk before it) runs past the end of the data or there is none.
// tessik::Error "Image data ends early: ..." unless `file` holds a whole image chunk where
// libwebp's decoder looks for one (as copiedWithMetadata needs it).
void requireImageChunk(const std::vector<std::uint8_t>& file);

std::vector<std::uint8_t> copiedWithMetadata(const std::vector<std::uint8_t>& file,
                                             const tessik::MetadataPayloads& metadata);

}  // namespace velmar::webp
