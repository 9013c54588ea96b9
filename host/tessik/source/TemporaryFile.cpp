/*
 * Implements a temporary file with no directory entry, written with pwrite and read with pread, so
 * no file position is shared between calls. Its size is tracked here as the end of the furthest
 * byte written, and reads stop there. Failures throw tessik::Error naming the purpose.
 */
#include "TemporaryFile.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "tessik/Error.h"

namespace tessik::detail {

namespace {

// An unnamed file in `folder`: O_TMPFILE where the file system has it, otherwise a named
// file that is unlinked at once.
int openUnnamed(const std::string& folder) {
    // O_TMPFILE creates a file with no name in the folder. O_EXCL keeps it from ever being linked
    // in later, and O_CLOEXEC keeps it out of child processes.
    int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_EXCL | O_CLOEXEC, 0600);
    // Only the errors that mean O_TMPFILE is unsupported fall back. Any other failure returns -1,
    // and the constructor reports errno.
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL))
        return fd;
    std::string name = folder + "/tessik-XXXXXX";
    // mkostemp fills in the XXXXXX to make a unique name. Unlinking at once leaves the open
    // descriptor as the only way to reach the file.
    fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0)
        ::unlink(name.c_str());
    return fd;
}

}  // namespace

TemporaryFile::TemporaryFile(std::string purpose) : m_purpose(std::move(purpose)) {
    std::error_code error;
    // The error_code form turns a missing temporary folder into tessik::Error instead of
    // filesystem_error.
    const std::string folder = std::filesystem::temp_directory_path(error).string();
    if (error) {
        throw Error(
            fmt::format("Cannot store {}: no temporary folder: {}", m_purpose, error.message()));
    }
    m_fd = openUnnamed(folder);
    if (m_fd < 0) {
        throw Error(
            fmt::format("Cannot store {} in {}: {}", m_purpose, folder, std::strerror(errno)));
    }
}

TemporaryFile::~TemporaryFile() {
    ::close(m_fd);
}

void TemporaryFile::writeAt(std::uint64_t offset, const void* bytes, std::size_t count) {
    const auto* at = static_cast<const std::uint8_t*>(bytes);
    while (count > 0) {
        // pwrite may write fewer bytes than asked. The loop continues from the advanced offset,
        // and EINTR is retried.
        const ssize_t n = ::pwrite(m_fd, at, count, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write of zero bytes sets no errno, so ENOSPC is reported.
            throw Error(fmt::format("Cannot store {} in a temporary file: {}", m_purpose,
                                    std::strerror(n < 0 ? errno : ENOSPC)));
        }
        at += n;
        count -= static_cast<std::size_t>(n);
        offset += static_cast<std::uint64_t>(n);
        // The size only grows: with size 10, writing 5 bytes at 20 gives 25.
        m_size = std::max(m_size, offset);
    }
}

std::uint64_t TemporaryFile::readAt(std::uint64_t offset, std::uint64_t count, void* dst) const {
    auto* at = static_cast<std::uint8_t*>(dst);
    std::uint64_t done = 0;
    // Reads are clipped to the recorded size. With size 100, offset 90 and count 50, 10 bytes are
    // read, and an offset at or past 100 gives 0.
    while (done < count && offset + done < m_size) {
        const std::uint64_t want = std::min(count - done, m_size - offset - done);
        const ssize_t n = ::pread(m_fd, at + done, static_cast<std::size_t>(want),
                                  static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        // A read of zero bytes before the recorded size means the file is shorter than expected,
        // so EIO is reported.
        if (n <= 0) {
            throw Error(fmt::format("Cannot read {} back from its temporary file: {}", m_purpose,
                                    std::strerror(n < 0 ? errno : EIO)));
        }
        done += static_cast<std::uint64_t>(n);
    }
    return done;
}

}  // namespace tessik::detail
