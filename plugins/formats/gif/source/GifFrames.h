#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "ComposedFrames.h"
#include "GifBlockWalk.h"
#include "GifDecoder.h"
#include "tessik/RandomAccess.h"

namespace velmar::gif {

// The frames of a GIF file as a browser shows them (and libwebp's gif2webp converts them):
// each image drawn over the canvas where its colour index is not the transparent one, the
// canvas transparent black at first; disposal 2 clears an image's rectangle to transparent
// black, 3 gives it back what it held before, any other leaves it. An image is drawn where it
// falls on the canvas; the rest of it is decoded and left out. A colour index past the image's
// colour table fails the read, and so does an image whose data ends early.
class GifFrames final : public common::ComposedFrames {
public:
    // `frames` as the walk found them, placed on a canvas of `width` x `height`.
    GifFrames(std::shared_ptr<tessik::RandomAccess> source, std::vector<GifFrame> frames,
              std::uint32_t width, std::uint32_t height);
    ~GifFrames() override;

protected:
    void draw(std::uint64_t index, const common::Canvas& canvas) override;
    // Each image is decoded from where its block starts: nothing to go back to.
    void rewind() override {}

private:
    std::shared_ptr<tessik::RandomAccess> m_source;
    std::vector<GifFrame> m_frames;
    std::unique_ptr<GifDecoder> m_decoder;
    std::vector<std::uint8_t> m_indices;  // one row
};

}  // namespace velmar::gif
