/*
 * Turns a random-access source into a forward byte stream. refill() reads the next 64 KiB block at
 * m_offset once the current block is used up, and nextBlock() and read() hand out bytes from it by
 * advancing m_blockUsed. The two can be mixed because they share that cursor.
 */
#include "SequentialSource.h"

#include <algorithm>
#include <cstring>

namespace velmar::common {

namespace {
constexpr std::size_t kBlockBytes = 1 << 16;
}  // namespace

SequentialSource::SequentialSource(std::shared_ptr<tessik::RandomAccess> source)
    : m_source(std::move(source)) {}

bool SequentialSource::refill() {
    if (m_blockUsed < m_block.size())
        return true;
    m_block.resize(kBlockBytes);
    const std::uint64_t n = m_source->readAt(m_offset, kBlockBytes, m_block.data());
    // Shrinks to what the source gave, so a short read at the end leaves a short block, and 0
    // bytes marks the end.
    m_block.resize(static_cast<std::size_t>(n));
    m_offset += n;
    m_blockUsed = 0;
    return n > 0;
}

std::pair<const std::uint8_t*, std::size_t> SequentialSource::nextBlock() {
    if (!refill())
        return {nullptr, 0};
    const std::size_t left = m_block.size() - m_blockUsed;
    const std::uint8_t* start = m_block.data() + m_blockUsed;
    m_blockUsed = m_block.size();
    return {start, left};
}

std::size_t SequentialSource::read(std::uint8_t* dst, std::size_t count) {
    std::size_t done = 0;
    while (done < count && refill()) {
        const std::size_t n = std::min(count - done, m_block.size() - m_blockUsed);
        std::memcpy(dst + done, m_block.data() + m_blockUsed, n);
        m_blockUsed += n;
        done += n;
    }
    return done;
}

}  // namespace velmar::common
