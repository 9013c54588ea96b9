/*
 * Works out from IHDR's fields how many bytes the inflated image data must hold, and tests a
 * compressed size against deflate's best ratio. All arithmetic saturates at the 64-bit maximum, so
 * a huge header compares as too large instead of wrapping round.
 */
#include "PngHeader.h"

#include <limits>
#include <span>

namespace velmar::png {

namespace {

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

// Samples of a pixel, by colour type (grey, -, RGB, palette, grey+alpha, -, RGBA).
std::uint64_t samplesOf(std::uint32_t colourType) {
    // Colour types 1, 5 and anything past 6 give 0 samples. Their rows then count only the filter
    // byte.
    constexpr std::uint64_t kSamples[] = {1, 0, 3, 1, 2, 0, 4};
    return colourType < 7 ? kSamples[colourType] : 0;
}

std::uint64_t saturatedProduct(std::uint64_t a, std::uint64_t b) {
    // Testing b for zero avoids a division by zero, and the product is then 0.
    return b != 0 && a > kMax / b ? kMax : a * b;
}

std::uint64_t saturatedSum(std::uint64_t a, std::uint64_t b) {
    return a > kMax - b ? kMax : a + b;
}

// The Adam7 passes: first column and row, and steps between columns and rows.
struct Pass {
    std::uint32_t x, y, dx, dy;
};
constexpr Pass kAdam7[] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                           {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
constexpr Pass kWhole = {0, 0, 1, 1};

}  // namespace

std::uint64_t PngHeader::inflatedImageBytes() const {
    const std::uint64_t bitsPerPixel = samplesOf(colourType) * bitDepth;
    std::uint64_t total = 0;
    const std::span<const Pass> passes =
        interlaced ? std::span<const Pass>(kAdam7) : std::span<const Pass>(&kWhole, 1);
    for (const Pass& pass : passes) {
        // A pass with no pixels in the picture adds no rows, and so no filter bytes.
        if (width <= pass.x || height <= pass.y)
            continue;
        // These are rounded-up divisions. For example, width 10 in pass {4, 0, 8, 8} gives (10 - 4
        // + 7) / 8 = 1 column.
        const std::uint64_t columns = (width - pass.x + pass.dx - 1) / pass.dx;
        const std::uint64_t rows = (height - pass.y + pass.dy - 1) / pass.dy;
        // A row is a filter byte plus its bits rounded up to whole bytes. For example, 3 columns
        // of 8-bit RGB give 1 + (72 + 7) / 8 = 10 bytes.
        const std::uint64_t rowBytes = 1 + (columns * bitsPerPixel + 7) / 8;
        total = saturatedSum(total, saturatedProduct(rows, rowBytes));
    }
    return total;
}

bool PngHeader::fitsIn(std::uint64_t compressed) const {
    constexpr std::uint64_t kDeflateRatio = 1032;
    constexpr std::uint64_t kSlack = 1024;  // a first literal, rounding
    // For example, 100 compressed bytes allow at most 100 × 1032 + 1024 = 104224 inflated bytes.
    return inflatedImageBytes() <=
           saturatedSum(saturatedProduct(compressed, kDeflateRatio), kSlack);
}

}  // namespace velmar::png
