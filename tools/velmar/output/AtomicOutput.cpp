#include "AtomicOutput.h"

#include <fmt/format.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "TemporaryFiles.h"
#include "tessik/Error.h"

namespace velmar::cli {

namespace {

// Links followed before giving up, as the kernel does (ELOOP).
constexpr int kMaxLinks = 40;

[[noreturn]] void fail(const std::string& what, const std::string& path, int error) {
    throw tessik::Error(fmt::format("{} {}: {}", what, path, std::strerror(error)));
}

// The file a chain of symbolic links starting at `path` leads to; the path itself when it
// is no link. The last one may not exist yet (a dangling link makes its file).
std::string followLinks(const std::string& path) {
    std::filesystem::path current(path);
    for (int hops = 0; hops <= kMaxLinks; ++hops) {
        struct stat status {};
        if (::lstat(current.c_str(), &status) != 0) {
            if (errno == ENOENT)
                return current.string();
            fail("Cannot write", path, errno);
        }
        if (!S_ISLNK(status.st_mode))
            return current.string();
        std::error_code error;
        const std::filesystem::path next = std::filesystem::read_symlink(current, error);
        if (error)
            fail("Cannot write", path, error.value());
        current = next.is_absolute() ? next : current.parent_path() / next;
    }
    fail("Cannot write", path, ELOOP);
}

mode_t currentUmask() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

// The mode the output gets: that of the file it replaces, or what the umask leaves.
mode_t outputMode(const std::string& target, const std::string& final) {
    struct stat status {};
    if (::stat(final.c_str(), &status) != 0) {
        if (errno != ENOENT)
            fail("Cannot write", target, errno);
        return 0666 & ~currentUmask();
    }
    if (S_ISDIR(status.st_mode))
        fail("Cannot write", target, EISDIR);
    if (!S_ISREG(status.st_mode))
        throw tessik::Error(fmt::format("Cannot write {}: not a regular file", target));
    return status.st_mode & 07777;
}

}  // namespace

AtomicOutput::AtomicOutput(const std::string& target)
    : m_target(target), m_final(followLinks(target)) {
    const mode_t mode = outputMode(target, m_final);
    const std::filesystem::path path(m_final);
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
    // Formatted, not concatenated: GCC 12 warns (-Wrestrict) about its own inlined
    // `"." + std::string&&` at -O2, a known false positive.
    std::string pattern =
        (folder / fmt::format(".{}.velmar-XXXXXX", path.filename().string())).string();
    const CleanupSignalsBlocked blocked;
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0)
        fail("Cannot write next to", target, errno);
    try {
        registerTemporaryFile(pattern);
    } catch (...) {
        ::close(fd);
        ::unlink(pattern.c_str());
        throw;
    }
    m_temporary = pattern;
    const int modeResult = ::fchmod(fd, mode);
    const int modeError = errno;
    ::close(fd);
    if (modeResult != 0) {
        ::unlink(m_temporary.c_str());
        unregisterTemporaryFile(m_temporary);
        fail("Cannot set the mode of", m_temporary, modeError);
    }
}

AtomicOutput::~AtomicOutput() {
    if (m_committed)
        return;
    const CleanupSignalsBlocked blocked;
    ::unlink(m_temporary.c_str());
    unregisterTemporaryFile(m_temporary);
}

void AtomicOutput::commit() {
    const CleanupSignalsBlocked blocked;
    if (std::rename(m_temporary.c_str(), m_final.c_str()) != 0)
        fail("Cannot write", m_target, errno);
    unregisterTemporaryFile(m_temporary);
    m_committed = true;
}

}  // namespace velmar::cli
