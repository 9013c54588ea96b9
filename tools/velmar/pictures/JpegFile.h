#pragma once

#include <memory>

#include "PictureHeader.h"
#include "RowReader.h"
#include "tessik/RandomAccess.h"

namespace velmar::cli {

// The rows of the JPEG file in `source` as 8-bit grey (one component) or RGB (YCbCr or RGB),
// decoded with libjpeg-turbo as they are read, and its metadata, known from the header: the
// ICC profile (APP2 "ICC_PROFILE", reassembled), EXIF (APP1 "Exif", without that header) and
// XMP (APP1 "http://ns.adobe.com/xap/1.0/"). The EXIF orientation is kept as metadata; the
// pixels are not turned. CMYK files, corrupt data and data that ends early throw
// tessik::Error with libjpeg's message; its other warnings (a few stray bytes between
// markers) are not printed. `check` sees the header before any pixel is decoded.
std::unique_ptr<RowReader> readJpegRows(std::shared_ptr<tessik::RandomAccess> source,
                                        const HeaderCheck& check);

}  // namespace velmar::cli
