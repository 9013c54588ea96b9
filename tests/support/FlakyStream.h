#pragma once

#include <cstdint>

#include "tessik/Error.h"
#include "tessik/MemoryStreamAccess.h"

namespace velmar::test {

// An in-memory stream whose writes fail on purpose. Once `budget` bytes have been written,
// a write that goes further takes only what is left of the budget and then comes up short
// (SHORT) or throws tessik::Error "stream broke" (THROW). After `failures` such failures it
// takes everything. It may also say that it cannot seek.
class FlakyStream final : public tessik::MemoryStreamAccess {
public:
    enum class Failure { SHORT, THROW };

    FlakyStream(std::uint64_t budget, Failure failure, int failures, bool seekable)
        : m_budget(budget), m_failure(failure), m_failuresLeft(failures), m_seekable(seekable) {}

    tessik::FlagSet<tessik::StreamAccessCapability> capabilities() const override {
        if (m_seekable)
            return MemoryStreamAccess::capabilities();
        return {tessik::StreamAccessCapability::READ, tessik::StreamAccessCapability::WRITE};
    }

    std::uint64_t write(std::uint64_t count, const void* src) override {
        if (m_failuresLeft > 0 && m_written + count > m_budget) {
            --m_failuresLeft;
            const std::uint64_t taken =
                MemoryStreamAccess::write(m_budget > m_written ? m_budget - m_written : 0, src);
            m_written += taken;
            if (m_failure == Failure::THROW)
                throw tessik::Error("stream broke");
            return taken;
        }
        const std::uint64_t taken = MemoryStreamAccess::write(count, src);
        m_written += taken;
        return taken;
    }

private:
    std::uint64_t m_budget;
    Failure m_failure;
    int m_failuresLeft;
    bool m_seekable;
    std::uint64_t m_written = 0;
};

}  // namespace velmar::test
