/*
 * Decodes the frames of an animated WebP file with libwebp. The constructor keeps the file bytes
 * and uses the partial demuxer to check that the whole file is there and valid. It then records
 * the canvas size and frame count, and refuses canvases over kMaxCanvasPixels. frame builds a new
 * animation decoder on each call, steps it up to the wanted frame and copies the region out of its
 * RGBA canvas. No decoder outlives a call, so frames can be asked for in any order.
 */
#include "AnimationFrames.h"

#include <fmt/format.h>
#include <webp/demux.h>
#include <cstring>

#include "tessik/Error.h"

namespace velmar::cli {

namespace {

// Lets unique_ptr free the libwebp handles on every exit, thrown errors included.
struct DemuxDeleter {
    void operator()(WebPDemuxer* demux) const { WebPDemuxDelete(demux); }
};
struct DecoderDeleter {
    void operator()(WebPAnimDecoder* decoder) const { WebPAnimDecoderDelete(decoder); }
};

}  // namespace

// Frames are numbered from 1, so with a frameCount of 0 every number is refused.
void checkFrameNumber(std::uint64_t number, std::uint64_t frameCount) {
    if (number < 1 || number > frameCount) {
        throw tessik::Error(
            fmt::format("there is no frame {}: frames are 1 to {}", number, frameCount));
    }
}

AnimationFrames::AnimationFrames(std::vector<std::uint8_t> file) : m_file(std::move(file)) {
    // The demuxer reads only the chunk headers; it says whether the whole file is there.
    const WebPData data = {m_file.data(), m_file.size()};
    WebPDemuxState state = WEBP_DEMUX_PARSE_ERROR;
    const std::unique_ptr<WebPDemuxer, DemuxDeleter> demux(WebPDemuxPartial(&data, &state));
    if (!demux || state == WEBP_DEMUX_PARSE_ERROR)
        throw tessik::Error("not a valid WebP file");
    // The demuxer reports DONE only when every chunk was present. Any other state that is not a
    // parse error means the bytes stop early.
    if (state != WEBP_DEMUX_DONE)
        throw tessik::Error("animation data ends early");
    m_width = WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_WIDTH);
    m_height = WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_HEIGHT);
    m_frameCount = WebPDemuxGetI(demux.get(), WEBP_FF_FRAME_COUNT);
    // The product is taken in 64 bits. For example, 10000 x 8000 gives 80,000,000 pixels, which is
    // over 67,108,864 and refused.
    if (m_width * m_height > kMaxCanvasPixels) {
        throw tessik::Error(fmt::format(
            "animation canvas of {} x {} pixels is too large to decode (at most {} pixels)",
            m_width, m_height, kMaxCanvasPixels));
    }
}

AnimationFrames::~AnimationFrames() = default;

Pixels AnimationFrames::frame(std::uint64_t number, const tessik::RegionX& region,
                              bool threads) const {
    checkFrameNumber(number, m_frameCount);
    WebPAnimDecoderOptions options;
    if (!WebPAnimDecoderOptionsInit(&options))
        throw tessik::Error("libwebp's animation decoder is of another version");
    options.color_mode = MODE_RGBA;
    options.use_threads = threads ? 1 : 0;
    const WebPData data = {m_file.data(), m_file.size()};
    const std::unique_ptr<WebPAnimDecoder, DecoderDeleter> decoder(
        WebPAnimDecoderNew(&data, &options));
    if (!decoder)
        throw tessik::Error("libwebp's animation decoder cannot read the file");
    // The canvas belongs to the decoder and is freed with it, so the pixels are copied out before
    // returning.
    std::uint8_t* canvas = nullptr;
    // Each call draws one more frame onto the canvas. Frame 3 therefore takes three calls.
    for (std::uint64_t i = 1; i <= number; ++i) {
        int timestamp = 0;
        if (!WebPAnimDecoderGetNext(decoder.get(), &canvas, &timestamp))
            throw tessik::Error(fmt::format("frame {} cannot be decoded", i));
    }
    const std::uint64_t x = region.origin()[0], y = region.origin()[1];
    Pixels pixels(region.size()[0], region.size()[1], 4);
    for (std::uint64_t row = 0; row < pixels.height(); ++row)
        std::memcpy(pixels.row(row), canvas + ((y + row) * m_width + x) * 4, pixels.rowBytes());
    return pixels;
}

}  // namespace velmar::cli
