#include "BlockCache.h"

#include <algorithm>

namespace tessik::detail {

const BlockCache::Block* BlockCache::find(std::uint64_t index) {
    for (auto& entry : m_entries) {
        if (entry.index == index) {
            entry.lastUse = ++m_clock;
            return &entry.bytes;
        }
    }
    return nullptr;
}

bool BlockCache::contains(std::uint64_t index) const {
    return std::any_of(m_entries.begin(), m_entries.end(),
                       [index](const Entry& entry) { return entry.index == index; });
}

void BlockCache::insert(std::uint64_t index, Block block) {
    for (auto& entry : m_entries) {
        if (entry.index == index) {
            entry = {index, ++m_clock, std::move(block)};
            return;
        }
    }
    if (m_capacity == 0)
        return;
    if (m_entries.size() < m_capacity) {
        m_entries.push_back({index, ++m_clock, std::move(block)});
        return;
    }
    auto oldest =
        std::min_element(m_entries.begin(), m_entries.end(),
                         [](const Entry& a, const Entry& b) { return a.lastUse < b.lastUse; });
    *oldest = {index, ++m_clock, std::move(block)};
}

}  // namespace tessik::detail
