/*
 * Composes animation frames into one RGBA canvas by drawing forward from the first frame. Before
 * each frame draws, the disposal of the frame shown before it is applied. rewind() restarts
 * decoding, and draw(i, canvas) lays frame i onto the canvas. A read of a later frame continues
 * from the current canvas, while a read of an earlier one starts over. The constructor counts the
 * frames reachable within kMaxWorkPixels, and read() refuses a frame past that, or a canvas that
 * is too large, before any drawing.
 */
#include "ComposedFrames.h"

#include <fmt/format.h>
#include <cstring>

#include "tessik/Error.h"

namespace velmar::common {

namespace {

// Calls `each(row, bytes)` for the rows of `placement` on `canvas`: where each starts and how
// many bytes it spans. A rectangle without pixels has none.
template <typename Each>
void forEachRow(const Canvas& canvas, const FramePlacement& placement, Each each) {
    // A rectangle of width 0 gets no calls, even when its height is not 0.
    if (placement.width == 0)
        return;
    for (std::uint64_t y = placement.y; y < placement.y + placement.height; ++y)
        each(canvas.at(placement.x, y), placement.width * 4);
}

}  // namespace

ComposedFrames::ComposedFrames(std::string format, std::uint64_t width, std::uint64_t height,
                               std::vector<FramePlacement> placements)
    : m_format(std::move(format)),
      m_width(width),
      m_height(height),
      m_placements(std::move(placements)) {
    // Reaching frame i costs one canvas per frame drawn plus each frame's decoded pixels. For
    // example, a 100 × 100 canvas with 2500 decoded pixels per frame costs 12500, 25000 and 37500
    // by frames 0, 1 and 2. m_reachable counts the frames before the total first passes the limit.
    std::uint64_t work = 0;
    const std::uint64_t canvas = m_width * m_height;
    for (const FramePlacement& placement : m_placements) {
        work += canvas + placement.decodedPixels;
        if (work > kMaxWorkPixels)
            break;
        ++m_reachable;
    }
}

ComposedFrames::~ComposedFrames() = default;

void ComposedFrames::requireWithinWork(std::uint64_t index) const {
    if (index >= m_reachable) {
        throw tessik::Error(fmt::format(
            "{} animation frame {} is not composed: reaching it draws {} frames of {} x {} "
            "pixels, more than {} pixels in all",
            m_format, index, index + 1, m_width, m_height, kMaxWorkPixels));
    }
}

void ComposedFrames::restart() {
    // Decoding, the drawn count and the canvas all go back to the start of the animation, with the
    // canvas cleared to transparent black.
    rewind();
    m_drawn = 0;
    std::memset(m_canvas.get(), 0, m_width * m_height * 4);
}

void ComposedFrames::drawNext() {
    const Canvas canvas{m_canvas.get(), m_width, m_height};
    // The frame shown last is disposed before the next draws. Background clears its rectangle to
    // transparent black, and Previous puts back the bytes saved before it drew.
    if (m_drawn > 0) {
        const FramePlacement& shown = m_placements[m_drawn - 1];
        if (shown.disposal == Disposal::Background) {
            forEachRow(canvas, shown,
                       [](std::uint8_t* row, std::uint64_t bytes) { std::memset(row, 0, bytes); });
        } else if (shown.disposal == Disposal::Previous) {
            const std::uint8_t* saved = m_saved.data();
            forEachRow(canvas, shown, [&](std::uint8_t* row, std::uint64_t bytes) {
                std::memcpy(row, saved, bytes);
                saved += bytes;
            });
        }
    }
    const FramePlacement& next = m_placements[m_drawn];
    // The rectangle is saved after the previous frame is disposed, so it holds what this frame
    // will be restored to. m_saved holds one rectangle, which is enough because only the last
    // frame's disposal is pending.
    if (next.disposal == Disposal::Previous) {
        m_saved.resize(next.width * next.height * 4);
        std::uint8_t* saved = m_saved.data();
        forEachRow(canvas, next, [&](std::uint8_t* row, std::uint64_t bytes) {
            std::memcpy(saved, row, bytes);
            saved += bytes;
        });
    }
    draw(m_drawn, canvas);
    // m_drawn is raised only after draw() returns, so a throw leaves it at the frame that failed.
    ++m_drawn;
}

void ComposedFrames::read(std::uint64_t index, const tessik::RegionX& region, void* dst) {
    requireWithinWork(index);
    if (!m_canvas) {
        if (m_width * m_height > kMaxCanvasPixels) {
            throw tessik::Error(fmt::format(
                "{} animation canvas of {} x {} pixels is too large to decode (at most {} "
                "pixels)",
                m_format, m_width, m_height, kMaxCanvasPixels));
        }
        // Transparent black, as every animation starts.
        m_canvas = std::make_unique<std::uint8_t[]>(m_width * m_height * 4);
        rewind();
        m_drawn = 0;
    } else if (m_drawn > index + 1) {
        restart();
    }
    try {
        while (m_drawn <= index)
            drawNext();
    } catch (...) {
        // The canvas is between frames: the next read starts from the first.
        restart();
        throw;
    }
    const std::uint64_t x = region.origin()[0], y = region.origin()[1];
    // The region is copied row by row. Each row is region width × 4 bytes, taken from canvas
    // offset ((y + row) × canvas width + x) × 4.
    const std::uint64_t rowBytes = region.size()[0] * 4;
    auto* out = static_cast<std::uint8_t*>(dst);
    for (std::uint64_t row = 0; row < region.size()[1]; ++row)
        std::memcpy(out + row * rowBytes, m_canvas.get() + ((y + row) * m_width + x) * 4, rowBytes);
}

}  // namespace velmar::common
