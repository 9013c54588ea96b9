/*
 * Turns the frames found by the block walk into placements clipped to the canvas for the common
 * composer, and draws one frame at a time onto the canvas it is given. One GifDecoder is made on
 * the first frame with pixels and reused for later frames, each started at its own offset. Rows
 * come out as colour indices and are written as RGBA wherever they fall on the canvas and are not
 * the transparent index.
 */
#include "GifFrames.h"

#include <fmt/format.h>
#include <algorithm>

#include "tessik/Error.h"

namespace velmar::gif {

namespace {

// GIF disposal method values; any other value is treated as leaving the image in place.
constexpr std::uint8_t kDisposeToBackground = 2;
constexpr std::uint8_t kDisposeToPrevious = 3;

std::vector<common::FramePlacement> placementsOf(const std::vector<GifFrame>& frames,
                                                 std::uint32_t width, std::uint32_t height) {
    std::vector<common::FramePlacement> placements;
    placements.reserve(frames.size());
    for (const GifFrame& frame : frames) {
        common::FramePlacement placement;
        placement.x = std::min(frame.left, width);
        placement.y = std::min(frame.top, height);
        // Clipped to the canvas: a frame at left 90 and 20 wide on a 100-wide canvas gets x 90 and
        // width 10, while at left 120 it gets x 100 and width 0.
        placement.width = std::min(frame.left + frame.width, width) - placement.x;
        placement.height = std::min(frame.top + frame.height, height) - placement.y;
        placement.disposal = frame.disposal == kDisposeToBackground ? common::Disposal::Background
                             : frame.disposal == kDisposeToPrevious ? common::Disposal::Previous
                                                                    : common::Disposal::None;
        // The whole image, clipped or not, since all of it is decoded.
        placement.decodedPixels = std::uint64_t{frame.width} * frame.height;
        placements.push_back(placement);
    }
    return placements;
}

// The row of an image of `height` rows that its `line`-th stored row is: interlaced images
// store every eighth row from 0, every eighth from 4, every fourth from 2, then every second
// from 1.
std::uint32_t interlacedRow(std::uint32_t line, std::uint32_t height) {
    const std::uint32_t first = (height + 7) / 8;
    if (line < first)
        return line * 8;
    line -= first;
    const std::uint32_t second = (height + 3) / 8;
    if (line < second)
        return 4 + line * 8;
    line -= second;
    const std::uint32_t third = (height + 1) / 4;
    if (line < third)
        return 2 + line * 4;
    return 1 + (line - third) * 2;
}

}  // namespace

GifFrames::GifFrames(std::shared_ptr<tessik::RandomAccess> source, std::vector<GifFrame> frames,
                     std::uint32_t width, std::uint32_t height)
    : ComposedFrames("GIF", width, height, placementsOf(frames, width, height)),
      m_source(std::move(source)),
      m_frames(std::move(frames)) {}

GifFrames::~GifFrames() = default;

void GifFrames::draw(std::uint64_t index, const common::Canvas& canvas) {
    const GifFrame& frame = m_frames[index];
    if (!frame.whole) {
        throw tessik::Error(
            fmt::format("GIF file cut short: the image of frame {} runs past its end", index));
    }
    // Returns before any decoder is made, since an empty image has no rows to read.
    if (frame.width == 0 || frame.height == 0)
        return;
    if (!m_decoder)
        m_decoder = std::make_unique<GifDecoder>(m_source);
    const ColorMapObject* table = m_decoder->startFrame(frame.offset, index);
    // With no table there are 0 colours, so every index that is not transparent fails below.
    const int colours = table != nullptr && table->Colors != nullptr ? table->ColorCount : 0;
    m_indices.resize(frame.width);
    // The columns of the image that fall on the canvas.
    const std::uint32_t shown = frame.left < canvas.width
                                    ? static_cast<std::uint32_t>(std::min<std::uint64_t>(
                                          frame.width, canvas.width - frame.left))
                                    : 0;
    for (std::uint32_t line = 0; line < frame.height; ++line) {
        // Every row is decoded, even one off the canvas, so the decoder stays at the next stored
        // row.
        m_decoder->nextRow(m_indices.data(), frame.width);
        const std::uint32_t row = frame.interlaced ? interlacedRow(line, frame.height) : line;
        const std::uint64_t y = std::uint64_t{frame.top} + row;
        if (y >= canvas.height)
            continue;
        // Clamping the column keeps the pointer inside the row when the image starts right of the
        // canvas and shown is 0.
        std::uint8_t* pixel = canvas.at(std::min<std::uint64_t>(frame.left, canvas.width), y);
        for (std::uint32_t x = 0; x < shown; ++x, pixel += 4) {
            const std::uint8_t colour = m_indices[x];
            if (colour == frame.transparent)
                continue;
            if (colour >= colours) {
                throw tessik::Error(fmt::format(
                    "GIF file damaged: colour index {} at ({}, {}) of frame {} is past the {} "
                    "colours of its colour table",
                    colour, x, row, index, colours));
            }
            const GifColorType& c = table->Colors[colour];
            pixel[0] = c.Red;
            pixel[1] = c.Green;
            pixel[2] = c.Blue;
            pixel[3] = 255;
        }
    }
}

}  // namespace velmar::gif
