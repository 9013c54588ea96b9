#pragma once

#include <cstdint>

namespace velmar::png {

// The fields of a PNG file's IHDR chunk, as stored.
struct PngHeader {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t bitDepth = 0;
    std::uint32_t colourType = 0;
    bool interlaced = false;

    // Bytes of the filtered image data the header calls for, once inflated (a filter byte a
    // row, of every pass of an interlaced picture); saturates instead of overflowing.
    std::uint64_t inflatedImageBytes() const;
    // Whether `compressed` bytes of zlib data can inflate to inflatedImageBytes(): deflate
    // codes at best 258 bytes in 2 bits, so no file holds more than 1032 times its image
    // data. False for a header that claims a picture its file cannot hold.
    bool fitsIn(std::uint64_t compressed) const;
};

}  // namespace velmar::png
