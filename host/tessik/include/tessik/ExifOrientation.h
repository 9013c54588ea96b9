#pragma once

#include <optional>
#include <string>

#include "tessik/Export.h"

namespace tessik {

// The orientation an EXIF block gives its picture (its tag 274 in the first IFD): how the
// stored pixels are to be turned to be shown, 1 (as stored) to 8, as ImageViewFactory::orient
// takes it. The block is a TIFF structure of either byte order, with or without the
// "Exif\0\0" header a JPEG file puts in front of it.

// The orientation of `exif`; none when the block has no orientation tag, one of another type
// or count, a value outside 1 to 8, or cannot be read that far.
TESSIK_API std::optional<int> exifOrientation(const std::string& exif);

// `exif` with the value of its orientation tag set to `orientation`, every other byte as it
// was; `exif` unchanged when exifOrientation finds no orientation in it.
TESSIK_API std::string withExifOrientation(std::string exif, int orientation);

}  // namespace tessik
