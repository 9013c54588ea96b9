/*
 * Decodes the frames of an animated WebP on demand. Each read checks the frame against the
 * composition budget, opens the file on first use, advances libwebp's animation decoder until the
 * wanted frame is on its canvas, and copies the region out. The file bytes, the decoder and the
 * count of frames drawn are kept between reads.
 */
#include "AnimationFrames.h"

#include <fmt/format.h>
#include <cstring>

#include "tessik/Error.h"

namespace velmar::webp {

namespace {

struct DemuxDeleter {
    void operator()(WebPDemuxer* demuxer) const { WebPDemuxDelete(demuxer); }
};

}  // namespace

AnimationFrames::AnimationFrames(std::shared_ptr<tessik::StreamAccess> stream, std::uint64_t width,
                                 std::uint64_t height, bool threads)
    : m_stream(std::move(stream)), m_width(width), m_height(height), m_threads(threads) {}

AnimationFrames::~AnimationFrames() = default;

void AnimationFrames::requireWithinBudget(std::uint64_t index) const {
    // Dividing the budget by the canvas, rather than multiplying, keeps the product from
    // overflowing, and canvas > 0 guards the division. For example, 8192 x 8192 is 2^26 pixels,
    // and 2^32 / 2^26 = 64, so frames 0 to 63 pass and frame 64 is refused.
    const std::uint64_t canvas = m_width * m_height;
    if (canvas > 0 && index >= kMaxCompositions / canvas) {
        throw tessik::Error(fmt::format(
            "WebP animation frame {} is not composed: reaching it draws {} frames of {} x {} "
            "pixels, more than {} pixels in all",
            index, index + 1, m_width, m_height, kMaxCompositions));
    }
}

void AnimationFrames::open() {
    m_stream->seek(0, tessik::SeekOrigin::END);
    const std::uint64_t length = m_stream->tell();
    m_stream->seek(0, tessik::SeekOrigin::BEGIN);
    auto file = std::make_unique_for_overwrite<std::uint8_t[]>(length);
    // The demuxer is given the bytes actually read, not the stream's length, so a short read shows
    // up as data that ends early.
    const std::uint64_t size = m_stream->read(length, file.get());

    // The demuxer reads only the chunk headers; it says whether the whole file is there.
    const WebPData data = {file.get(), static_cast<std::size_t>(size)};
    WebPDemuxState state = WEBP_DEMUX_PARSE_ERROR;
    const std::unique_ptr<WebPDemuxer, DemuxDeleter> demuxer(WebPDemuxPartial(&data, &state));
    if (!demuxer || state == WEBP_DEMUX_PARSE_ERROR)
        throw tessik::Error("WebP animation data is not valid");
    if (state != WEBP_DEMUX_DONE)
        throw tessik::Error("WebP animation data ends early");
    const std::uint64_t width = WebPDemuxGetI(demuxer.get(), WEBP_FF_CANVAS_WIDTH);
    const std::uint64_t height = WebPDemuxGetI(demuxer.get(), WEBP_FF_CANVAS_HEIGHT);
    if (width * height > kMaxCanvasPixels) {
        throw tessik::Error(fmt::format(
            "WebP animation canvas of {} x {} pixels is too large to decode (at most {} pixels)",
            width, height, kMaxCanvasPixels));
    }
    // The canvas must match the size this object was built with, because read copies rows using
    // m_width.
    if (width != m_width || height != m_height)
        throw tessik::Error("WebP animation data is not valid");

    WebPAnimDecoderOptions options;
    if (!WebPAnimDecoderOptionsInit(&options))
        throw tessik::Error("WebP library cannot be initialized");
    options.color_mode = MODE_RGBA;
    options.use_threads = m_threads ? 1 : 0;
    std::unique_ptr<WebPAnimDecoder, DecoderDeleter> decoder(WebPAnimDecoderNew(&data, &options));
    if (!decoder)
        throw tessik::Error("WebP animation decoder cannot be initialized");
    // Members are set only once every check has passed, so a failed open leaves m_decoder null and
    // the next read tries again. The decoder reads from m_file, which is declared before it and so
    // outlives it.
    m_file = std::move(file);
    m_decoder = std::move(decoder);
    m_drawn = 0;
}

void AnimationFrames::read(std::uint64_t index, const tessik::RegionX& region, void* dst) {
    requireWithinBudget(index);
    if (!m_decoder)
        open();
    // When m_drawn is index + 1, the canvas already shows the frame and the loop does not run.
    // When m_drawn is larger, the frame lies behind the decoder: with m_drawn 5 and index 2, the
    // decoder is reset and frames 0 to 2 are drawn.
    if (m_drawn > index + 1) {
        WebPAnimDecoderReset(m_decoder.get());
        m_drawn = 0;
    }
    while (m_drawn <= index) {
        std::uint8_t* canvas = nullptr;
        int timestamp = 0;
        if (!WebPAnimDecoderGetNext(m_decoder.get(), &canvas, &timestamp)) {
            const std::uint64_t failed = m_drawn;
            // The next read starts again from the first frame.
            WebPAnimDecoderReset(m_decoder.get());
            m_drawn = 0;
            throw tessik::Error(fmt::format("WebP animation frame {} cannot be decoded", failed));
        }
        m_canvas = canvas;
        ++m_drawn;
    }
    const std::uint64_t x = region.origin()[0], y = region.origin()[1];
    const std::uint64_t rowBytes = region.size()[0] * 4;
    auto* out = static_cast<std::uint8_t*>(dst);
    for (std::uint64_t row = 0; row < region.size()[1]; ++row)
        std::memcpy(out + row * rowBytes, m_canvas + ((y + row) * m_width + x) * 4, rowBytes);
}

}  // namespace velmar::webp
