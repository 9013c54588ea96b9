#pragma once

#include <cstdint>
#include <vector>

#include "../output/ByteSink.h"
#include "PictureFiles.h"

namespace velmar::cli {

// A PNG file's pixels as 8-bit grey, grey+alpha, RGB or RGBA: palettes and low bit depths
// expanded, transparency made an alpha channel, interlaced files read whole, 16-bit samples
// scaled to 8 bits with rounding (v * 255 / 65535, to the nearest). Its metadata from the
// iCCP, eXIf and iTXt "XML:com.adobe.xmp" chunks, before or after the image data. libpng's
// errors throw tessik::Error; its warnings are not printed.
Picture readPng(const std::vector<std::uint8_t>& bytes, const HeaderCheck& check);

// Writes 1 to 4 channels as grey, grey+alpha, RGB or RGBA, not interlaced, with the metadata
// as iCCP, eXIf and iTXt "XML:com.adobe.xmp" chunks. An ICC profile libpng refuses for the
// picture (a grey profile for colour pixels, a damaged one) is left out and `omitted` told.
void writePng(const Pixels& pixels, ByteSink& sink, const PictureMetadata& metadata,
              const OmissionNotice& omitted);

}  // namespace velmar::cli
