#include "ContainerLayout.h"

#include <fmt/format.h>
#include <string>

#include "tessik/Error.h"

namespace velmar::webp {

namespace {

// Beyond this a listing is no use to anyone, and its memory no longer follows the image.
constexpr std::size_t kMaxChunks = 1'000'000;
// The bit of the VP8X flags that marks an animation.
constexpr std::uint8_t kAnimationFlag = 0x02;
constexpr std::uint64_t kAnimHeader = 6;

// The coding of the image data whose first chunk header is at `position`, before `end`: a
// VP8L chunk, a VP8 chunk, or an ALPH chunk with a VP8 chunk right after it; empty for
// anything else.
std::string codingAt(PieceReader& reader, std::uint64_t position, std::uint64_t end) {
    std::string coding;
    bool alpha = false;
    walkChunks(reader, position, end, [&](std::uint64_t at, std::uint32_t) {
        if (!alpha && reader.tagIs(at, "ALPH")) {
            alpha = true;
            return Step::Over;
        }
        if (reader.tagIs(at, "VP8 "))
            coding = alpha ? "lossy+alpha" : "lossy";
        else if (reader.tagIs(at, "VP8L") && !alpha)
            coding = "lossless";
        return Step::Stop;
    });
    return coding;
}

// Codings seen among an animation's frames.
struct FrameCodings {
    bool lossless = false, lossy = false, alpha = false;

    void add(const std::string& coding) {
        lossless = lossless || coding == "lossless";
        lossy = lossy || coding == "lossy" || coding == "lossy+alpha";
        alpha = alpha || coding == "lossy+alpha";
    }
    // One kind, or lossy with alpha in some frames only, or "mixed".
    std::string coding() const {
        if (lossless && lossy)
            return "mixed";
        if (lossless)
            return "lossless";
        if (!lossy)
            return {};
        return alpha ? "lossy+alpha" : "lossy";
    }
};

}  // namespace

tessik::FileLayout readContainerLayout(PieceReader& reader, std::uint64_t fileSize) {
    tessik::FileLayout layout;
    layout.fileSize = fileSize;
    reader.fetch(0, kRiffHeader);
    if (!reader.tagIs(0, "RIFF") || !reader.tagIs(8, "WEBP"))
        return layout;
    // The RIFF size bounds the chunks; bytes after it are not part of the file.
    const std::uint64_t declaredEnd = kChunkHeader + reader.le32(4);
    const std::uint64_t end = std::min(declaredEnd, reader.available());
    bool cutShort = reader.available() < declaredEnd;
    FrameCodings frames;
    const std::uint64_t stop =
        walkChunks(reader, kRiffHeader, end, [&](std::uint64_t at, std::uint32_t size) {
            if (layout.chunks.size() == kMaxChunks)
                throw tessik::Error(fmt::format("WebP file of more than {} chunks", kMaxChunks));
            const std::uint64_t payload = at + kChunkHeader;
            const std::uint64_t chunkEnd = payload + size;
            cutShort = cutShort || chunkEnd > end;
            if (reader.tagIs(at, "VP8X") && size >= 1) {
                if (reader.has(payload, 1) && (reader.byteAt(payload) & kAnimationFlag) != 0)
                    layout.animated = true;
            } else if (reader.tagIs(at, "ANIM") && size >= kAnimHeader) {
                layout.animated = true;
                if (reader.has(payload, kAnimHeader))
                    layout.loopCount = reader.le(payload + 4, 2);
            } else if (reader.tagIs(at, "ANMF") && size >= kFrameHeader) {
                if (reader.has(payload, kFrameHeader)) {
                    layout.frameDurations.push_back(reader.le(payload + 12, 3));
                    frames.add(codingAt(reader, payload + kFrameHeader, std::min(chunkEnd, end)));
                }
            } else if (layout.coding.empty() &&
                       (reader.tagIs(at, "VP8 ") || reader.tagIs(at, "VP8L") ||
                        reader.tagIs(at, "ALPH"))) {
                layout.coding = codingAt(reader, at, end);
            }
            layout.chunks.push_back(
                {std::string(reinterpret_cast<const char*>(reader.buffer().data() + at), 4),
                 payload, size});
            return Step::Over;
        });
    if (layout.animated)
        layout.coding = frames.coding();
    layout.complete = !cutShort && stop >= end;
    return layout;
}

}  // namespace velmar::webp
