#include "WebPContainer.h"

#include <fmt/format.h>
#include <algorithm>
#include <cstring>
#include <set>

#include "tessik/Error.h"

namespace velmar::cli {

namespace {

// Beyond this a listing is no use to a person, and its memory no longer follows the image.
constexpr std::size_t kMaxChunks = 1'000'000;
constexpr std::uint64_t kChunkHeader = 8;
// An ANMF payload starts with 16 bytes of frame header: position, size, duration, flags.
constexpr std::uint64_t kFrameHeader = 16;
// The bit of the VP8X flags that marks an animation.
constexpr std::uint8_t kAnimationFlag = 0x02;

std::uint32_t littleEndian(const std::uint8_t* bytes, int count) {
    std::uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i)
        value = (value << 8) | bytes[i];
    return value;
}

// Reads exactly `count` bytes at `offset`; false when the file ends first.
bool readExactly(tessik::RandomAccess& source, std::uint64_t offset, std::uint64_t count,
                 std::uint8_t* out) {
    return source.readAt(offset, count, out) == count;
}

std::uint64_t padded(std::uint64_t size) {
    return size + (size & 1);
}

// The coding of the image data that starts with the chunk header at `offset` (an ALPH chunk
// then a VP8 chunk, or a VP8 or VP8L chunk), before `end`; empty when there is none.
std::string codingAt(tessik::RandomAccess& source, std::uint64_t offset, std::uint64_t end) {
    std::uint8_t header[kChunkHeader];
    if (offset + kChunkHeader > end || !readExactly(source, offset, kChunkHeader, header))
        return {};
    if (std::memcmp(header, "VP8L", 4) == 0)
        return "lossless";
    if (std::memcmp(header, "VP8 ", 4) == 0)
        return "lossy";
    if (std::memcmp(header, "ALPH", 4) == 0) {
        const std::uint64_t next = offset + kChunkHeader + padded(littleEndian(header + 4, 4));
        return codingAt(source, next, end) == "lossy" ? "lossy+alpha" : std::string();
    }
    return {};
}

// The coding of an animation from its frames': one kind, or lossy with alpha in some frames
// only, or "mixed" when lossy and lossless frames meet.
std::string animationCoding(const std::set<std::string>& frameCodings) {
    const bool lossless = frameCodings.count("lossless") > 0;
    const bool lossy = frameCodings.count("lossy") > 0 || frameCodings.count("lossy+alpha") > 0;
    if (lossless && lossy)
        return "mixed";
    if (lossless)
        return "lossless";
    if (!lossy)
        return {};
    return frameCodings.count("lossy+alpha") > 0 ? "lossy+alpha" : "lossy";
}

}  // namespace

std::uint64_t WebPContainer::frameCount() const {
    if (animated)
        return durations.size();
    return coding.empty() ? 0 : 1;
}

const WebPChunk* WebPContainer::find(const std::string& id) const {
    const auto found = std::find_if(chunks.begin(), chunks.end(),
                                    [&](const WebPChunk& chunk) { return chunk.id == id; });
    return found == chunks.end() ? nullptr : &*found;
}

WebPContainer readWebPContainer(tessik::RandomAccess& source) {
    WebPContainer container;
    container.fileSize = source.size();
    std::uint8_t riff[12];
    if (!readExactly(source, 0, sizeof riff, riff) || std::memcmp(riff, "RIFF", 4) != 0 ||
        std::memcmp(riff + 8, "WEBP", 4) != 0) {
        return container;
    }
    // The RIFF size bounds the chunks; bytes after it are not part of the file.
    const std::uint64_t declaredEnd = kChunkHeader + littleEndian(riff + 4, 4);
    const std::uint64_t end = std::min(declaredEnd, container.fileSize);
    container.cutShort = container.fileSize < declaredEnd;
    std::set<std::string> frameCodings;
    std::uint64_t offset = sizeof riff;
    while (offset < end) {
        std::uint8_t header[kChunkHeader];
        if (offset + kChunkHeader > end || !readExactly(source, offset, kChunkHeader, header)) {
            container.cutShort = true;
            break;
        }
        if (container.chunks.size() == kMaxChunks)
            throw tessik::Error(fmt::format("more than {} chunks", kMaxChunks));
        WebPChunk chunk{std::string(reinterpret_cast<const char*>(header), 4),
                        offset + kChunkHeader, littleEndian(header + 4, 4)};
        const std::uint64_t chunkEnd = chunk.offset + chunk.size;
        if (chunkEnd > end)
            container.cutShort = true;

        if (chunk.id == "VP8X" && chunk.size >= 1) {
            std::uint8_t flags = 0;
            if (readExactly(source, chunk.offset, 1, &flags) && (flags & kAnimationFlag) != 0)
                container.animated = true;
        } else if (chunk.id == "ANIM" && chunk.size >= 6) {
            std::uint8_t anim[6];
            container.animated = true;
            if (readExactly(source, chunk.offset, sizeof anim, anim))
                container.loopCount = littleEndian(anim + 4, 2);
        } else if (chunk.id == "ANMF" && chunk.size >= kFrameHeader) {
            std::uint8_t frame[kFrameHeader];
            if (readExactly(source, chunk.offset, sizeof frame, frame)) {
                container.durations.push_back(littleEndian(frame + 12, 3));
                const std::string coding =
                    codingAt(source, chunk.offset + kFrameHeader, std::min(chunkEnd, end));
                if (!coding.empty())
                    frameCodings.insert(coding);
            }
        } else if (container.coding.empty() &&
                   (chunk.id == "VP8 " || chunk.id == "VP8L" || chunk.id == "ALPH")) {
            container.coding = codingAt(source, offset, end);
        }
        container.chunks.push_back(std::move(chunk));
        offset = chunkEnd + (chunkEnd & 1);
    }
    if (container.animated)
        container.coding = animationCoding(frameCodings);
    return container;
}

std::vector<std::uint8_t> readChunkPayload(tessik::RandomAccess& source, const WebPChunk& chunk) {
    // Checked before the payload is allocated: a chunk header may claim up to 4 GiB.
    std::vector<std::uint8_t> payload;
    if (chunk.offset + chunk.size <= source.size()) {
        payload.resize(chunk.size);
        if (readExactly(source, chunk.offset, chunk.size, payload.data()))
            return payload;
    }
    throw tessik::Error(fmt::format("the {} chunk is cut short", chunk.id));
}

}  // namespace velmar::cli
