#pragma once

#include <webp/demux.h>
#include <cstdint>
#include <memory>

#include "AnimationFrameSource.h"
#include "tessik/Region.h"
#include "tessik/StreamAccess.h"

namespace velmar::webp {

// The frames of an animated WebP file as they are shown: each the whole canvas once the frame
// is drawn, blended and disposed of as the file says, by libwebp's animation decoder.
//
// The first read takes the whole file into memory (as many bytes as the stream holds, whatever
// its chunks claim) and checks it is complete and valid before the decoder makes its two
// canvases of 4 bytes a pixel; a canvas over kMaxCanvasPixels is refused. The decoder stays
// between reads, so reading frames in order draws each once; a read of an earlier frame
// starts again from the first. Every frame is drawn over the whole canvas, so reaching frame
// N costs N + 1 canvases of work: beyond kMaxCompositions pixels a frame is refused, so that a
// small file of many frames on a large canvas cannot keep a read busy for minutes.
class AnimationFrames final : public common::AnimationFrameSource {
public:
    // 64 megapixels (8192 x 8192): 512 MiB of canvases.
    static constexpr std::uint64_t kMaxCanvasPixels = std::uint64_t{1} << 26;
    // Pixels drawn on the way to one frame: 64 frames of the largest canvas.
    static constexpr std::uint64_t kMaxCompositions = std::uint64_t{1} << 32;

    // `width` x `height` is the canvas; `threads` lets libwebp decode with a second thread.
    AnimationFrames(std::shared_ptr<tessik::StreamAccess> stream, std::uint64_t width,
                    std::uint64_t height, bool threads);
    ~AnimationFrames() override;
    AnimationFrames(const AnimationFrames&) = delete;
    AnimationFrames& operator=(const AnimationFrames&) = delete;

    // Copies `region` of frame `index` (from 0), RGBA, packed row after row, into `dst`.
    // tessik::Error when the frame lies beyond the composition budget, when the file is cut
    // short, is not valid or has a canvas too large, or when a frame cannot be decoded.
    void read(std::uint64_t index, const tessik::RegionX& region, void* dst) override;

private:
    void open();
    void requireWithinBudget(std::uint64_t index) const;

    struct DecoderDeleter {
        void operator()(WebPAnimDecoder* decoder) const { WebPAnimDecoderDelete(decoder); }
    };

    std::shared_ptr<tessik::StreamAccess> m_stream;
    std::uint64_t m_width;
    std::uint64_t m_height;
    bool m_threads;
    // The whole file, which the decoder reads from as long as it lives.
    std::unique_ptr<std::uint8_t[]> m_file;
    std::unique_ptr<WebPAnimDecoder, DecoderDeleter> m_decoder;
    // The decoder's canvas, showing frame m_drawn - 1 once m_drawn > 0.
    const std::uint8_t* m_canvas = nullptr;
    std::uint64_t m_drawn = 0;
};

}  // namespace velmar::webp
