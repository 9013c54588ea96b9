#pragma once

#include <cstdint>
#include <vector>

#include "../output/ByteSink.h"
#include "PictureHeader.h"
#include "Pixels.h"

namespace velmar::cli {

// The pixels of a binary PGM (P5), PPM (P6) or PAM (P7) file with 8-bit samples (maximum
// value 255). A malformed header, other sample sizes, or pixel data cut short throw
// tessik::Error, the data checked before the pixels are allocated.
Pixels readNetpbm(const std::vector<std::uint8_t>& bytes, const HeaderCheck& check);

// PPM: RGB, grey spread to RGB, alpha dropped. RGB pixels with headroom for the header
// (see Pixels) leave in one write; others are converted a run of rows at a time.
void writePpm(Pixels& pixels, ByteSink& sink);
// PAM: GRAYSCALE, GRAYSCALE_ALPHA, RGB or RGB_ALPHA, as the channels are; one write where the
// pixels have headroom for the header.
void writePam(Pixels& pixels, ByteSink& sink);

}  // namespace velmar::cli
