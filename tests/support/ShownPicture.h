#pragma once

// What EXIF defines each of its eight orientations to do to a stored picture to show it,
// made of the two moves every orientation is made of: a mirror from left to right and a
// quarter turn clockwise.
#include <cstdint>
#include <vector>

namespace velmar::test {

// A picture of `width` x `height` pixels of `pixelBytes` samples, row after row.
struct PackedPicture {
    std::uint64_t width = 0, height = 0, pixelBytes = 1;
    std::vector<std::uint8_t> samples;

    const std::uint8_t* at(std::uint64_t x, std::uint64_t y) const {
        return samples.data() + (y * width + x) * pixelBytes;
    }
};

inline PackedPicture mirroredLeftToRight(const PackedPicture& p) {
    PackedPicture out{p.width, p.height, p.pixelBytes, {}};
    for (std::uint64_t y = 0; y < p.height; ++y) {
        for (std::uint64_t x = 0; x < p.width; ++x) {
            const std::uint8_t* pixel = p.at(p.width - 1 - x, y);
            out.samples.insert(out.samples.end(), pixel, pixel + p.pixelBytes);
        }
    }
    return out;
}

inline PackedPicture turnedClockwise(const PackedPicture& p) {
    PackedPicture out{p.height, p.width, p.pixelBytes, {}};
    for (std::uint64_t y = 0; y < out.height; ++y) {
        for (std::uint64_t x = 0; x < out.width; ++x) {
            // The top row shown is the left column stored, read from the bottom up.
            const std::uint8_t* pixel = p.at(y, p.height - 1 - x);
            out.samples.insert(out.samples.end(), pixel, pixel + p.pixelBytes);
        }
    }
    return out;
}

inline PackedPicture turnedClockwise(PackedPicture p, int quarters) {
    for (int i = 0; i < quarters; ++i)
        p = turnedClockwise(p);
    return p;
}

// 1 as stored; 2 mirrored; 3 turned half way; 4 mirrored and turned half way (upside down);
// 5 mirrored and turned three quarters; 6 turned a quarter; 7 mirrored and turned a quarter;
// 8 turned three quarters.
inline PackedPicture shownPicture(const PackedPicture& p, int orientation) {
    switch (orientation) {
        case 2:
            return mirroredLeftToRight(p);
        case 3:
            return turnedClockwise(p, 2);
        case 4:
            return turnedClockwise(mirroredLeftToRight(p), 2);
        case 5:
            return turnedClockwise(mirroredLeftToRight(p), 3);
        case 6:
            return turnedClockwise(p, 1);
        case 7:
            return turnedClockwise(mirroredLeftToRight(p), 1);
        case 8:
            return turnedClockwise(p, 3);
        default:
            return p;
    }
}

}  // namespace velmar::test
