#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "AnimationFrameSource.h"
#include "tessik/Region.h"

namespace velmar::common {

// What becomes of a frame's rectangle before the next frame is drawn.
enum class Disposal { None, Background, Previous };

// Where a frame is drawn on its animation's canvas, and how it is disposed of.
struct FramePlacement {
    // The rectangle drawn, inside the canvas.
    std::uint64_t x = 0, y = 0, width = 0, height = 0;
    Disposal disposal = Disposal::None;
    // Pixels the frame decodes, whether or not they fall on the canvas.
    std::uint64_t decodedPixels = 0;
};

// An animated picture's canvas, as a frame is drawn on it: RGBA, 4 bytes a pixel, row after
// row, alpha not premultiplied.
struct Canvas {
    std::uint8_t* pixels;
    std::uint64_t width;
    std::uint64_t height;

    std::uint8_t* at(std::uint64_t x, std::uint64_t y) const {
        return pixels + (y * width + x) * 4;
    }
};

// The frames of an animation (GIF, APNG) as they are shown: each the whole canvas once the
// frame is drawn over what the frames before it left. The canvas starts transparent black;
// before a frame is drawn, the one before it is disposed of: None leaves its rectangle,
// Background clears it to transparent black, Previous gives it back what it held before that
// frame was drawn. How a frame is decoded and drawn is the format's (draw()).
//
// Frames are drawn in order and the canvas kept between reads, so reading frames in order
// draws each once; a read of an earlier frame starts again from the first. The canvas is made
// at the first read and refused beyond kMaxCanvasPixels; reaching frame N draws every frame
// up to it, so a frame is refused when that work (the canvas and the decoded pixels of each
// frame up to it) passes kMaxWorkPixels: a small file of many frames on a large canvas cannot
// keep a read busy for minutes.
class ComposedFrames : public AnimationFrameSource {
public:
    // 64 megapixels (8192 x 8192): 256 MiB a canvas.
    static constexpr std::uint64_t kMaxCanvasPixels = std::uint64_t{1} << 26;
    // Pixels drawn and decoded on the way to one frame: 64 frames of the largest canvas.
    static constexpr std::uint64_t kMaxWorkPixels = std::uint64_t{1} << 32;

    ~ComposedFrames() override;
    ComposedFrames(const ComposedFrames&) = delete;
    ComposedFrames& operator=(const ComposedFrames&) = delete;

    std::uint64_t frameCount() const { return m_placements.size(); }
    // Copies `region` of frame `index` (from 0), RGBA, packed row after row, into `dst`.
    // tessik::Error when the canvas is too large, the frame lies beyond the work allowed, or
    // a frame up to it cannot be decoded (the next read then starts from the first frame).
    void read(std::uint64_t index, const tessik::RegionX& region, void* dst) override;

protected:
    // `format` names the files in messages ("GIF", "APNG").
    ComposedFrames(std::string format, std::uint64_t width, std::uint64_t height,
                   std::vector<FramePlacement> placements);

    // Decodes frame `index` and draws it on `canvas`, inside its placement. Called for frames
    // in order, from 0 after each rewind().
    virtual void draw(std::uint64_t index, const Canvas& canvas) = 0;
    // The next draw() is of frame 0.
    virtual void rewind() = 0;

private:
    void requireWithinWork(std::uint64_t index) const;
    void restart();
    void drawNext();

    std::string m_format;
    std::uint64_t m_width;
    std::uint64_t m_height;
    std::vector<FramePlacement> m_placements;
    // Frames that can be reached within kMaxWorkPixels.
    std::uint64_t m_reachable = 0;
    std::unique_ptr<std::uint8_t[]> m_canvas;
    // What a frame disposed of as Previous covered before it was drawn.
    std::vector<std::uint8_t> m_saved;
    // Frames drawn: the canvas shows frame m_drawn - 1 once m_drawn > 0.
    std::uint64_t m_drawn = 0;
};

}  // namespace velmar::common
