#pragma once

#include <memory>

#include "../output/ByteSink.h"
#include "PictureHeader.h"
#include "Pixels.h"
#include "RowReader.h"
#include "tessik/RandomAccess.h"

namespace velmar::cli {

// The rows of the binary PGM (P5), PPM (P6) or PAM (P7) file in `source`, 8-bit samples
// (maximum value 255), each read from its place when asked for. A malformed header (or one
// of more than 64 KiB), other sample sizes, or pixel data cut short throw tessik::Error, the
// size of the data checked against the header's before any row is read.
std::unique_ptr<RowReader> readNetpbmRows(std::shared_ptr<tessik::RandomAccess> source,
                                          const HeaderCheck& check);

// PPM: RGB, grey spread to RGB, alpha dropped. RGB pixels with headroom for the header
// (see Pixels) leave in one write; others are converted a run of rows at a time.
void writePpm(Pixels& pixels, ByteSink& sink);
// PAM: GRAYSCALE, GRAYSCALE_ALPHA, RGB or RGB_ALPHA, as the channels are; one write where the
// pixels have headroom for the header.
void writePam(Pixels& pixels, ByteSink& sink);

}  // namespace velmar::cli
