/*
 * A write-only, unbuffered stream over a file descriptor. write loops until every byte has reached
 * the descriptor and adds them to m_written, which size and tell report. read and seek throw, and
 * skip moves nothing. Failures become tessik::Error naming m_name.
 */
#include "DescriptorStream.h"

#include <fmt/format.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

#include "tessik/Error.h"

namespace velmar::cli {

DescriptorStream::DescriptorStream(int fd, std::string name, bool owned)
    : m_fd(fd), m_name(std::move(name)), m_owned(owned) {}

DescriptorStream::~DescriptorStream() {
    // The destructor closes silently; a caller who needs a close failure reported calls close()
    // first.
    if (m_owned && m_fd >= 0)
        ::close(m_fd);
}

tessik::FlagSet<tessik::StreamAccessCapability> DescriptorStream::capabilities() const {
    return tessik::FlagSet<tessik::StreamAccessCapability>(tessik::StreamAccessCapability::WRITE);
}

void DescriptorStream::fail(const char* action, int error) const {
    throw tessik::Error(fmt::format("Cannot {} {}: {}", action, m_name, std::strerror(error)));
}

void DescriptorStream::close() {
    if (m_fd < 0)
        return;
    const int fd = m_fd;
    // Marked closed before the system call, so a failing close is not tried again and later writes
    // throw "is closed".
    m_fd = -1;
    // EINTR from close is not reported, and the close is not retried.
    if (m_owned && ::close(fd) != 0 && errno != EINTR)
        fail("write", errno);
}

std::uint64_t DescriptorStream::read(std::uint64_t, void*) {
    throw tessik::Error(fmt::format("{} is open for writing only", m_name));
}

std::uint64_t DescriptorStream::skip(std::uint64_t) {
    // Always reports 0 bytes skipped.
    return 0;
}

void DescriptorStream::seek(std::int64_t, tessik::SeekOrigin) {
    throw tessik::Error(fmt::format("{} cannot seek", m_name));
}

std::uint64_t DescriptorStream::write(std::uint64_t count, const void* src) {
    if (m_fd < 0)
        throw tessik::Error(fmt::format("{} is closed", m_name));
    const auto* in = static_cast<const std::uint8_t*>(src);
    std::uint64_t done = 0;
    while (done < count) {
        const ssize_t n = ::write(m_fd, in + done, static_cast<std::size_t>(count - done));
        // A write interrupted by a signal is retried.
        if (n < 0 && errno == EINTR)
            continue;
        // A write of 0 bytes is reported as EIO, so the loop cannot spin without progress.
        if (n <= 0)
            fail("write", n < 0 ? errno : EIO);
        done += static_cast<std::uint64_t>(n);
    }
    m_written += done;
    return done;
}

}  // namespace velmar::cli
