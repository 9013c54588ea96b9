#pragma once

#include <memory>

#include "../output/ByteSink.h"
#include "PictureHeader.h"
#include "PictureMetadata.h"
#include "Pixels.h"
#include "RowReader.h"
#include "tessik/RandomAccess.h"

namespace velmar::cli {

// The rows of the PNG file in `source` as 8-bit grey, grey+alpha, RGB or RGBA: palettes and
// low bit depths expanded, transparency made an alpha channel, 16-bit samples scaled to 8
// bits with rounding (v * 255 / 65535, to the nearest). Rows are decoded as they are read;
// an interlaced file, whose rows come in passes over the whole picture, is decoded whole at
// the first read. Its metadata from the iCCP, eXIf and iTXt "XML:com.adobe.xmp" chunks,
// before or after the image data (read once the last row was). libpng's errors throw
// tessik::Error; its warnings are not printed. `check` sees the header before anything else
// is read or allocated.
std::unique_ptr<RowReader> readPngRows(std::shared_ptr<tessik::RandomAccess> source,
                                       const HeaderCheck& check);

// Writes 1 to 4 channels as grey, grey+alpha, RGB or RGBA, not interlaced, with the metadata
// as iCCP, eXIf and iTXt "XML:com.adobe.xmp" chunks. An ICC profile libpng refuses for the
// picture (a grey profile for colour pixels, a damaged one) is left out and `omitted` told.
void writePng(const Pixels& pixels, ByteSink& sink, const PictureMetadata& metadata,
              const OmissionNotice& omitted);

}  // namespace velmar::cli
