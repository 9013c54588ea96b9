#pragma once

#include <cstdint>

#include "PictureHeader.h"
#include "PictureMetadata.h"

namespace velmar::cli {

// A picture file decoded from its first row down, as many rows at a time as its reader asks
// for: only the decoder's own state is held, never the whole picture. Failures (a malformed
// or cut file, a source that cannot be read) throw tessik::Error.
class RowReader {
public:
    virtual ~RowReader() = default;

    // Size and channels after expansion to 8-bit grey, grey+alpha, RGB or RGBA.
    virtual const PictureHeader& header() const = 0;
    // The next `count` rows, packed, into `dst`; at most the rows that are left.
    virtual void readRows(std::uint64_t count, std::uint8_t* dst) = 0;
    // Rows read so far.
    virtual std::uint64_t rowsRead() const = 0;
    // The picture's metadata; whole once the last row was read (a PNG file may carry its EXIF
    // and XMP after the image data).
    virtual PictureMetadata metadata() const = 0;
};

}  // namespace velmar::cli
