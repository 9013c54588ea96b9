#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace tessik::detail {

// A few fixed-size blocks of a resource, by block index; when full, the block used least
// recently makes room for a new one. Memory is bounded by the capacity times the block size.
class BlockCache {
public:
    using Block = std::vector<std::uint8_t>;

    explicit BlockCache(std::size_t capacity) : m_capacity(capacity) {}

    std::size_t capacity() const { return m_capacity; }
    // The block, marked as just used; null when it is not held.
    const Block* find(std::uint64_t index);
    // Whether the block is held, without marking it as used.
    bool contains(std::uint64_t index) const;
    // Holds `block` under `index`, dropping the least recently used block when full.
    void insert(std::uint64_t index, Block block);
    void clear() { m_entries.clear(); }

private:
    struct Entry {
        std::uint64_t index;
        std::uint64_t lastUse;
        Block bytes;
    };
    std::size_t m_capacity;
    std::uint64_t m_clock = 0;
    std::vector<Entry> m_entries;
};

}  // namespace tessik::detail
