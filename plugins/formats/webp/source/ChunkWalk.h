#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <unordered_map>

#include "SparseBuffer.h"
#include "tessik/StreamAccess.h"

namespace velmar::webp {

inline constexpr std::uint64_t kChunkHeader = 8;
inline constexpr std::uint64_t kRiffHeader = 12;
// Payload bytes read after each chunk header: more than any field a parser looks at there
// (VP8X 10, ANIM 6, ANMF 16 and the header of its first chunk, a VP8 frame header 10, a VP8L
// header with its first bits 8).
inline constexpr std::uint64_t kPayloadHead = 64;
// ANMF fields before the frame's own chunks: position, size, duration, flags.
inline constexpr std::uint64_t kFrameHeader = 16;
// The largest payload size libwebp's demuxer accepts; past it, it stops with an error.
inline constexpr std::uint32_t kMaxChunkPayload = std::numeric_limits<std::uint32_t>::max() - 9;

// Reads pieces of a stream into a buffer of the stream's length, at their own offsets, each
// piece once.
class PieceReader {
public:
    PieceReader(tessik::StreamAccess& stream, SparseBuffer& buffer);

    // Reads the bytes from `offset`, as many of `count` as the data holds, unless they were
    // read already.
    void fetch(std::uint64_t offset, std::uint64_t count);
    // The bytes the data holds: the stream's length, or less where a read came back short.
    std::uint64_t available() const { return m_available; }
    bool has(std::uint64_t offset, std::uint64_t count) const {
        return offset + count <= m_available;
    }
    bool tagIs(std::uint64_t offset, const char* tag) const {
        return has(offset, 4) && std::memcmp(m_buffer.data() + offset, tag, 4) == 0;
    }
    std::uint8_t byteAt(std::uint64_t offset) const { return m_buffer.data()[offset]; }
    // Little-endian numbers of `bytes` bytes (at most 4).
    std::uint32_t le(std::uint64_t offset, int bytes) const;
    std::uint32_t le32(std::uint64_t offset) const { return le(offset, 4); }
    const SparseBuffer& buffer() const { return m_buffer; }

private:
    tessik::StreamAccess& m_stream;
    SparseBuffer& m_buffer;
    std::uint64_t m_available;
    // Pieces read so far: offset to byte count.
    std::unordered_map<std::uint64_t, std::uint64_t> m_fetched;
};

// Where a walk goes after a chunk: over its payload (padded to an even size), into the
// chunks of a frame (past the ANMF frame header), or nowhere.
enum class Step { Over, IntoFrame, Stop };

// The one walk over RIFF chunks that every reading of the container takes. From `position`
// up to `end` (and the end of the data) it reads each chunk's header and the first bytes of
// its payload, hands `visit` the chunk's position and declared payload size, and goes where
// `visit` says. Returns where it stopped: at or past `end` when the last chunk reached it,
// before it when a chunk header did not fit or `visit` stopped.
template <typename Visit>
std::uint64_t walkChunks(PieceReader& reader, std::uint64_t position, std::uint64_t end,
                         Visit&& visit) {
    while (position + kChunkHeader <= std::min(end, reader.available())) {
        reader.fetch(position, kChunkHeader + kPayloadHead);
        if (!reader.has(position, kChunkHeader))
            break;
        const std::uint32_t size = reader.le32(position + 4);
        const Step step = visit(position, size);
        if (step == Step::Stop)
            break;
        position += kChunkHeader +
                    (step == Step::IntoFrame ? kFrameHeader : std::uint64_t{size} + (size & 1));
    }
    return position;
}

}  // namespace velmar::webp
