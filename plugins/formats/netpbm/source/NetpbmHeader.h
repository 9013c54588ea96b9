#pragma once

#include <cstdint>
#include <string>

#include "tessik/RandomAccess.h"

namespace velmar::netpbm {

// What the header of a binary PGM (P5), PPM (P6) or PAM (P7) file declares.
struct NetpbmHeader {
    // "PGM", "PPM" or "PAM": the format the magic number names.
    std::string format;
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    // Samples a pixel: 1 grey, 2 grey and alpha, 3 RGB, 4 RGBA.
    std::uint32_t channels = 0;
    // The largest sample value, 1 to 65535; above 255 a sample takes two bytes, big-endian.
    std::uint32_t maxval = 0;
    // Where the samples start: the bytes of the header.
    std::uint64_t dataOffset = 0;

    bool alpha() const { return channels == 2 || channels == 4; }
    std::uint32_t sampleBytes() const { return maxval > 255 ? 2 : 1; }
    std::uint64_t rowBytes() const { return width * channels * sampleBytes(); }
    // The bytes of samples the header declares. Widths and heights have at most 9 digits, so
    // this cannot overflow.
    std::uint64_t dataBytes() const { return rowBytes() * height; }
    // Bits needed for the largest sample value (255: 8, 1023: 10, 65535: 16).
    std::uint32_t bitDepth() const;
};

// The most a header may take, comments included.
inline constexpr std::uint64_t kMaxHeaderBytes = 1 << 16;

// Reads and checks the header at the start of `source`: at most kMaxHeaderBytes are read,
// nothing else is. Refused with tessik::Error, each with its own message: another format
// (plain text PGM/PPM, PBM, anything else), a header cut short or longer than
// kMaxHeaderBytes, a number that is not one of at most 9 digits, a maximum value outside 1 to
// 65535, a picture without pixels, a PAM header with an unknown or missing field, a depth
// outside 1 to 4, or a tuple type other than the one of its depth (GRAYSCALE 1,
// GRAYSCALE_ALPHA 2, RGB 3, RGB_ALPHA 4; BLACKANDWHITE and BLACKANDWHITE_ALPHA are read as
// grey). A PAM header without tuple type takes its depth's.
NetpbmHeader readNetpbmHeader(tessik::RandomAccess& source);

}  // namespace velmar::netpbm
