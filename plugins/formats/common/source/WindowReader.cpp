/*
 * Serves reads from a cached window of the source. The window reloads at the requested offset
 * whenever the request is not wholly inside it.
 */
#include "WindowReader.h"

#include <algorithm>
#include <cstring>

namespace velmar::common {

std::size_t WindowReader::read(std::uint64_t offset, std::size_t count, std::uint8_t* dst) {
    if (offset < m_start || offset + count > m_start + m_window.size()) {
        // At least `count` bytes, so one source read covers the request; fewer come back only at
        // the source's end.
        m_window.resize(std::max(m_windowBytes, count));
        m_window.resize(m_source.readAt(offset, m_window.size(), m_window.data()));
        m_start = offset;
    }
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(
        count, m_window.size() - std::min<std::uint64_t>(offset - m_start, m_window.size())));
    std::memcpy(dst, m_window.data() + (offset - m_start), n);
    return n;
}

}  // namespace velmar::common
