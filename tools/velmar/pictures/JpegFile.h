#pragma once

#include <cstdint>
#include <vector>

#include "PictureFiles.h"

namespace velmar::cli {

// A JPEG file's pixels as 8-bit grey (one component) or RGB (YCbCr or RGB), read with
// libjpeg-turbo, and its metadata: the ICC profile (APP2 "ICC_PROFILE", reassembled), EXIF
// (APP1 "Exif", without that header) and XMP (APP1 "http://ns.adobe.com/xap/1.0/"). The EXIF
// orientation is kept as metadata; the pixels are not turned. CMYK files, corrupt data and
// data that ends early throw tessik::Error with libjpeg's message; its other warnings (a few
// stray bytes between markers) are not printed.
Picture readJpeg(const std::vector<std::uint8_t>& bytes, const HeaderCheck& check);

}  // namespace velmar::cli
