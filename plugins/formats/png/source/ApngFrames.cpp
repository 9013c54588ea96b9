/*
 * Computes every frame's placement up front for ComposedFrames, which then calls draw with a frame
 * index and the canvas. draw decodes the frame with PngDecoder over an ApngFrameSource. It turns
 * each decoded row into the file's pixels and then RGBA, and copies or blends those into the
 * canvas at the frame's place. A file cut short keeps its placements but fails in draw.
 */
#include "ApngFrames.h"

#include <fmt/format.h>

#include "ApngFrameSource.h"
#include "PngDecoder.h"
#include "tessik/Error.h"

namespace velmar::png {

namespace {

constexpr std::uint8_t kDisposeBackground = 1;
constexpr std::uint8_t kDisposePrevious = 2;
constexpr std::uint8_t kBlendOver = 1;

std::vector<common::FramePlacement> placementsOf(const std::vector<ApngFrame>& frames,
                                                 std::uint32_t width, std::uint32_t height) {
    std::vector<common::FramePlacement> placements;
    placements.reserve(frames.size());
    for (const ApngFrame& frame : frames) {
        common::FramePlacement placement;
        // Only a walk cut short gives frames without data; they are placed over the whole canvas
        // at 0, 0.
        if (frame.data.empty()) {
            // A frame of a file cut short: never drawn.
            placement.width = width;
            placement.height = height;
        } else {
            placement.x = frame.x;
            placement.y = frame.y;
            placement.width = frame.width;
            placement.height = frame.height;
        }
        const bool first = placements.empty();
        // A dispose op other than 1 or 2 maps to None.
        placement.disposal =
            frame.dispose == kDisposeBackground ? common::Disposal::Background
            : frame.dispose == kDisposePrevious
                ? (first ? common::Disposal::Background : common::Disposal::Previous)
                : common::Disposal::None;
        // A 64-bit product: a 70000 x 70000 frame holds 4.9 billion pixels, past 32 bits.
        placement.decodedPixels = std::uint64_t{placement.width} * placement.height;
        placements.push_back(placement);
    }
    return placements;
}

// One pixel of the file's (`channels` samples) as RGBA.
void toRgba(const std::uint8_t* pixel, std::uint32_t channels, std::uint8_t* rgba) {
    // 1 sample is grey, 2 grey and alpha, 3 RGB, 4 RGBA: a grey-alpha pixel (g, a) gives (g, g, g,
    // a).
    const bool grey = channels <= 2;
    rgba[0] = pixel[0];
    rgba[1] = grey ? pixel[0] : pixel[1];
    rgba[2] = grey ? pixel[0] : pixel[2];
    rgba[3] = channels == 2 ? pixel[1] : channels == 4 ? pixel[3] : 255;
}

// `source` over `canvas`, colours not premultiplied, rounded to the nearest.
void blendOver(const std::uint8_t* source, std::uint8_t* canvas) {
    const std::uint32_t alpha = source[3];
    if (alpha == 255) {
        std::copy(source, source + 4, canvas);
        return;
    }
    if (alpha == 0)
        return;
    // Weights of the two colours, over 255 * 255.
    const std::uint32_t over = alpha * 255;
    // A transparent canvas makes the under weight 0, so the source colour is kept whatever the
    // canvas held; alpha 0 returned above, so total is never 0.
    const std::uint32_t under = (255 - alpha) * canvas[3];
    const std::uint32_t total = over + under;
    for (int c = 0; c < 3; ++c)
        canvas[c] =
            static_cast<std::uint8_t>((source[c] * over + canvas[c] * under + total / 2) / total);
    // Alpha is total / 255 rounded: source alpha 128 over an opaque canvas gives 32640 + 32385 =
    // 65025, so 255; over a transparent one 32640, so 128.
    canvas[3] = static_cast<std::uint8_t>((total + 127) / 255);
}

}  // namespace

ApngFrames::ApngFrames(std::shared_ptr<tessik::RandomAccess> file, const PngChunkWalk& walk,
                       std::vector<ApngFrame> frames)
    : ComposedFrames("APNG", walk.header.width, walk.header.height,
                     placementsOf(frames, walk.header.width, walk.header.height)),
      m_file(std::move(file)),
      m_header(walk.header),
      m_palette(walk.palette),
      m_transparency(walk.transparency),
      m_cutShort(walk.cutShort),
      m_frames(std::move(frames)) {}

ApngFrames::~ApngFrames() = default;

void ApngFrames::draw(std::uint64_t index, const common::Canvas& canvas) {
    if (!m_cutShort.empty())
        throw tessik::Error(fmt::format("PNG file cut short: {}", m_cutShort));
    const ApngFrame& frame = m_frames[index];
    PngDecoder decoder(
        std::make_shared<ApngFrameSource>(m_file, m_header, m_palette, m_transparency, frame));
    const PngPixelFormat& format = decoder.format();
    // The row buffers are members, resized per frame and reused across rows and draws.
    m_pixels.resize(format.rowBytes());
    const auto drawRow = [&](const std::uint8_t* decoded, std::uint64_t y) {
        format.toPixels(decoded, m_pixels.data(), y);
        // Four bytes per canvas pixel, from the frame's left edge on row y of the frame.
        std::uint8_t* out = canvas.at(frame.x, frame.y + y);
        std::uint8_t rgba[4];
        for (std::uint64_t x = 0; x < format.width; ++x, out += 4) {
            toRgba(m_pixels.data() + x * format.channels, format.channels, rgba);
            if (frame.blend == kBlendOver)
                blendOver(rgba, out);
            else
                std::copy(rgba, rgba + 4, out);
        }
    };
    if (format.interlaced) {
        // Rows come in passes over the whole frame.
        auto rows =
            std::make_unique_for_overwrite<std::uint8_t[]>(format.height * format.decodedRowBytes);
        // No row is whole until every pass is decoded, so the frame is held entirely: height x
        // decodedRowBytes bytes.
        decoder.readImage(rows.get());
        for (std::uint64_t y = 0; y < format.height; ++y)
            drawRow(rows.get() + y * format.decodedRowBytes, y);
    } else {
        // Without interlacing, one decoded row at a time suffices.
        m_decoded.resize(format.decodedRowBytes);
        for (std::uint64_t y = 0; y < format.height; ++y) {
            decoder.readRows(1, m_decoded.data());
            drawRow(m_decoded.data(), y);
        }
    }
    // Called only after every row has been read.
    decoder.readEnd();
}

}  // namespace velmar::png
