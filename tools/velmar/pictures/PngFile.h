#pragma once

#include <cstdint>
#include <vector>

#include "../output/ByteSink.h"
#include "PictureHeader.h"
#include "Pixels.h"

namespace velmar::cli {

// A PNG file's pixels as 8-bit grey, grey+alpha, RGB or RGBA: palettes and low bit depths
// expanded, transparency made an alpha channel, interlaced files read whole. 16-bit files
// and libpng's errors throw tessik::Error; libpng's warnings are not printed.
Pixels readPng(const std::vector<std::uint8_t>& bytes, const HeaderCheck& check);

// Writes 1 to 4 channels as grey, grey+alpha, RGB or RGBA, not interlaced.
void writePng(const Pixels& pixels, ByteSink& sink);

}  // namespace velmar::cli
