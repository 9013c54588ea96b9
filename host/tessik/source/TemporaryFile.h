#pragma once

#include <cstdint>
#include <string>

namespace tessik::detail {

// A file in the system's temporary folder that has no name: nothing is left behind, however
// the process ends. Bytes are written (appended, or at any offset) and read back by offset.
class TemporaryFile {
public:
    // `purpose` names what is stored, for messages ("the body of http://...").
    explicit TemporaryFile(std::string purpose);
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    // Writes all `count` bytes at the end, or throws tessik::Error.
    void append(const void* bytes, std::size_t count) { writeAt(m_size, bytes, count); }
    // Writes all `count` bytes from `offset` (a gap before it reads as zeros), or throws
    // tessik::Error.
    void writeAt(std::uint64_t offset, const void* bytes, std::size_t count);
    // Up to `count` bytes from `offset`; fewer only at the end.
    std::uint64_t readAt(std::uint64_t offset, std::uint64_t count, void* dst) const;
    std::uint64_t size() const { return m_size; }

private:
    std::string m_purpose;
    int m_fd = -1;
    std::uint64_t m_size = 0;
};

}  // namespace tessik::detail
