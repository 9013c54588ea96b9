#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "../pictures/Pixels.h"
#include "tessik/Region.h"

namespace velmar::cli {

// The frames of an animated WebP file as they are shown: each the whole canvas after the
// frame is drawn, blended and disposed of as the file says, by libwebp's animation decoder.
// This is the way to an animation's pixels; the extractor plugin reads still images only.
//
// The decoder keeps two canvases of 4 bytes a pixel, made only once the whole file is known
// to be there and valid, so a header that claims a large canvas costs nothing; a canvas over
// kMaxCanvasPixels is refused.
// Refuses a frame number outside 1 to `frameCount` with tessik::Error "there is no frame
// {number}: frames are 1 to {frameCount}".
void checkFrameNumber(std::uint64_t number, std::uint64_t frameCount);

class AnimationFrames {
public:
    // 64 megapixels (8192 x 8192): 512 MiB of canvases.
    static constexpr std::uint64_t kMaxCanvasPixels = std::uint64_t{1} << 26;

    // tessik::Error when the file is cut short, is no valid WebP file or has a canvas too
    // large. A still image is an animation of one frame.
    explicit AnimationFrames(std::vector<std::uint8_t> file);
    ~AnimationFrames();
    AnimationFrames(const AnimationFrames&) = delete;
    AnimationFrames& operator=(const AnimationFrames&) = delete;

    std::uint64_t width() const { return m_width; }
    std::uint64_t height() const { return m_height; }
    std::uint32_t frameCount() const { return m_frameCount; }

    // The `region` of frame `number` (1 to frameCount()) as RGBA: frames 1 to `number` are
    // decoded in turn, as each builds on the one before; with `threads`, libwebp may decode
    // each with a second thread. tessik::Error when a frame cannot be decoded.
    Pixels frame(std::uint64_t number, const tessik::RegionX& region, bool threads = false) const;

private:
    std::vector<std::uint8_t> m_file;
    std::uint64_t m_width = 0;
    std::uint64_t m_height = 0;
    std::uint32_t m_frameCount = 0;
};

}  // namespace velmar::cli
