#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "TemporaryFile.h"
#include "tessik/RandomAccess.h"
#include "tessik/StreamAccess.h"

namespace tessik::detail {

// Random access over a stream that can be read only once (a pipe, a device, standard
// input): the stream is read only as far as reads ask, and what was read is kept in an
// unnamed temporary file, so that it can be read again and memory stays small whatever the
// stream holds. Until the stream has ended, size() is the most it may hold; then, the bytes
// it held. A read that needs more than that most fails, naming the stream.
class SpooledRandomAccess final : public RandomAccess {
public:
    SpooledRandomAccess(std::shared_ptr<StreamAccess> stream, std::uint64_t maxBytes);

    FlagSet<StreamAccessCapability> capabilities() const override;
    void close() override;
    void flush() override {}
    std::uint64_t size() override;
    std::uint64_t readAt(std::uint64_t offset, std::uint64_t count, void* dst) override;
    std::uint64_t writeAt(std::uint64_t offset, std::uint64_t count, const void* src) override;
    std::string description() const override { return m_description; }

private:
    // Reads the stream until the spool holds `end` bytes or the stream ends.
    void spoolTo(std::uint64_t end);

    std::shared_ptr<StreamAccess> m_stream;
    std::uint64_t m_maxBytes;
    std::string m_description;
    TemporaryFile m_spool;
    bool m_ended = false;
    std::mutex m_mutex;
};

}  // namespace tessik::detail
