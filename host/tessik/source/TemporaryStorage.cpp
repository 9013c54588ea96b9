/*
 * Implements scratch random access held in a vector until a write would end past kMemoryBytes (1
 * MiB). The bytes then move once into a TemporaryFile, which serves all later reads and writes.
 * close drops both and marks the storage closed; reads and writes then throw, and size gives 0.
 */
#include "TemporaryStorage.h"

#include <fmt/format.h>
#include <algorithm>
#include <cstring>
#include <limits>

#include "tessik/Error.h"

namespace tessik::detail {

FlagSet<StreamAccessCapability> TemporaryStorage::capabilities() const {
    return {StreamAccessCapability::READ, StreamAccessCapability::WRITE,
            StreamAccessCapability::SEEK};
}

void TemporaryStorage::requireOpen() const {
    if (!m_open)
        throw Error(fmt::format("{} is closed", m_description));
}

void TemporaryStorage::close() {
    m_open = false;
    // Assigning an empty vector releases its memory.
    m_memory = {};
    m_file.reset();
}

std::uint64_t TemporaryStorage::size() {
    return m_file ? m_file->size() : m_memory.size();
}

std::uint64_t TemporaryStorage::readAt(std::uint64_t offset, std::uint64_t count, void* dst) {
    requireOpen();
    if (count == 0)
        return 0;
    if (m_file)
        return m_file->readAt(offset, count, dst);
    // Like the file, memory gives 0 bytes at or past its end.
    if (offset >= m_memory.size())
        return 0;
    const std::uint64_t n = std::min<std::uint64_t>(count, m_memory.size() - offset);
    std::memcpy(dst, m_memory.data() + offset, n);
    return n;
}

std::uint64_t TemporaryStorage::writeAt(std::uint64_t offset, std::uint64_t count,
                                        const void* src) {
    requireOpen();
    if (count == 0)
        return 0;
    // Refuses an end that would overflow: offset max-1 with count 5 throws.
    if (count > std::numeric_limits<std::uint64_t>::max() - offset)
        throw InvalidArgument(fmt::format("Write beyond the largest size of {}", m_description));
    const std::uint64_t end = offset + count;
    // The move is decided by where the write ends. 10 bytes at offset 1,048,570 end at 1,048,580,
    // past 1,048,576, so the bytes move.
    if (!m_file && end > kMemoryBytes) {
        // Too large for memory from now on: what is held moves into the file.
        auto file = std::make_unique<TemporaryFile>(m_description);
        file->append(m_memory.data(), m_memory.size());
        // The file is installed only after the copy succeeds. If append throws, the memory bytes
        // stay in use and the new file is discarded.
        m_file = std::move(file);
        m_memory = {};
    }
    if (m_file) {
        m_file->writeAt(offset, src, count);
        return count;
    }
    if (end > m_memory.size())
        m_memory.resize(end);
    std::memcpy(m_memory.data() + offset, src, count);
    return count;
}

}  // namespace tessik::detail
