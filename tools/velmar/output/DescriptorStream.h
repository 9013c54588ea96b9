#pragma once

#include <cstdint>
#include <string>

#include "tessik/StreamAccess.h"

namespace velmar::cli {

// A stream that writes to a file descriptor, unbuffered: every write reaches the system at
// once, and a failure (a full disk, a closed pipe) throws tessik::Error "Cannot write {name}:
// {reason}", naming what the person asked to write (the output, not a temporary file). It
// cannot read or seek.
class DescriptorStream final : public tessik::StreamAccess {
public:
    // `owned`: close() closes the descriptor (and reports a failure to); otherwise it stays.
    DescriptorStream(int fd, std::string name, bool owned);
    ~DescriptorStream() override;
    DescriptorStream(const DescriptorStream&) = delete;
    DescriptorStream& operator=(const DescriptorStream&) = delete;

    tessik::FlagSet<tessik::StreamAccessCapability> capabilities() const override;
    void close() override;
    void flush() override {}
    std::uint64_t size() override { return m_written; }
    bool isEof() const override { return false; }
    bool isOpen() const override { return m_fd >= 0; }
    std::uint64_t read(std::uint64_t count, void* dst) override;
    std::uint64_t skip(std::uint64_t count) override;
    std::uint64_t write(std::uint64_t count, const void* src) override;
    std::string description() const override { return m_name; }
    std::uint64_t tell() const override { return m_written; }
    void seek(std::int64_t offset, tessik::SeekOrigin origin) override;

private:
    [[noreturn]] void fail(const char* action, int error) const;

    int m_fd;
    std::string m_name;
    bool m_owned;
    std::uint64_t m_written = 0;
};

}  // namespace velmar::cli
