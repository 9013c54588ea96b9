/*
 * Reads stream bytes into a buffer at their own offsets, skips repeated reads, and reads
 * little-endian numbers back from the buffer.
 */
#include "ChunkWalk.h"

namespace velmar::webp {

PieceReader::PieceReader(tessik::StreamAccess& stream, SparseBuffer& buffer)
    : m_stream(stream), m_buffer(buffer), m_available(buffer.size()) {}

void PieceReader::fetch(std::uint64_t offset, std::uint64_t count) {
    if (offset >= m_available)
        return;
    count = std::min(count, m_available - offset);
    auto [piece, added] = m_fetched.try_emplace(offset, count);
    // A read is skipped only when an earlier read at the same offset covered at least as many
    // bytes.
    if (!added && piece->second >= count)
        return;
    piece->second = count;
    m_stream.seek(static_cast<std::int64_t>(offset), tessik::SeekOrigin::BEGIN);
    const std::uint64_t got = m_stream.read(count, m_buffer.at(offset));
    // A short read lowers m_available, so later fetches and has stop at the real end of the data.
    if (got < count)
        m_available = offset + got;
}

std::uint32_t PieceReader::le(std::uint64_t offset, int bytes) const {
    const std::uint8_t* p = m_buffer.data() + offset;
    std::uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = value << 8 | p[i];
    return value;
}

}  // namespace velmar::webp
