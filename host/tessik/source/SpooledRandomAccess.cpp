#include "SpooledRandomAccess.h"

#include <fmt/format.h>
#include <algorithm>
#include <vector>

#include "tessik/Error.h"

namespace tessik::detail {

namespace {
constexpr std::uint64_t kBlockBytes = 1 << 16;
}  // namespace

SpooledRandomAccess::SpooledRandomAccess(std::shared_ptr<StreamAccess> stream,
                                         std::uint64_t maxBytes)
    : m_stream(std::move(stream)),
      m_maxBytes(maxBytes),
      m_description(m_stream->description()),
      m_spool("the bytes of " + m_description) {}

FlagSet<StreamAccessCapability> SpooledRandomAccess::capabilities() const {
    return {StreamAccessCapability::READ, StreamAccessCapability::SEEK};
}

void SpooledRandomAccess::close() {
    const std::lock_guard lock(m_mutex);
    m_stream->close();
    m_ended = true;
}

std::uint64_t SpooledRandomAccess::size() {
    const std::lock_guard lock(m_mutex);
    return m_ended ? m_spool.size() : m_maxBytes;
}

void SpooledRandomAccess::spoolTo(std::uint64_t end) {
    std::vector<std::uint8_t> block;
    while (!m_ended && m_spool.size() < end) {
        if (m_spool.size() >= m_maxBytes) {
            // Full: the stream must end here.
            std::uint8_t more = 0;
            if (m_stream->read(1, &more) == 0) {
                m_ended = true;
                return;
            }
            throw Error(fmt::format("{} holds more than {} bytes", m_description, m_maxBytes));
        }
        const std::uint64_t want =
            std::min({kBlockBytes, end - m_spool.size(), m_maxBytes - m_spool.size()});
        block.resize(static_cast<std::size_t>(want));
        const std::uint64_t n = m_stream->read(want, block.data());
        m_spool.append(block.data(), static_cast<std::size_t>(n));
        // A read that brings nothing is the end, whatever the end flag says.
        if (n == 0)
            m_ended = true;
    }
}

std::uint64_t SpooledRandomAccess::readAt(std::uint64_t offset, std::uint64_t count, void* dst) {
    const std::lock_guard lock(m_mutex);
    if (count == 0)
        return 0;
    // Asking for bytes past the most the stream may hold is asking for its end: it has
    // none there, or holds too much.
    spoolTo(offset + count > m_maxBytes ? m_maxBytes + 1 : offset + count);
    return m_spool.readAt(offset, count, dst);
}

std::uint64_t SpooledRandomAccess::writeAt(std::uint64_t, std::uint64_t, const void*) {
    throw Error(fmt::format("{} is read-only", m_description));
}

}  // namespace tessik::detail
