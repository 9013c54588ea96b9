#pragma once

#include <cstdint>

#include "ChunkWalk.h"
#include "tessik/FileLayoutExtension.h"

namespace velmar::webp {

// What a WebP file's container says, from its chunk headers and the first bytes of some
// payloads, without decoding anything: the top-level chunks in file order (none when the
// data is no RIFF WebP file), the coding ("lossless" for VP8L, "lossy" for VP8, "lossy+alpha"
// for VP8 with ALPH; for an animation that of its frames, "lossy+alpha" when some have
// alpha, "mixed" when lossy and lossless frames meet), whether it is animated, the loop count
// and each frame's duration. Not complete when the file ends inside a chunk or a chunk
// header, or before the size the RIFF header declares. Tolerant: what does not parse ends the
// listing. More than a million chunks are refused with tessik::Error.
tessik::FileLayout readContainerLayout(PieceReader& reader, std::uint64_t fileSize);

}  // namespace velmar::webp
