#pragma once

#include <cstdint>

#include "tessik/MemoryStreamAccess.h"

namespace velmar::test {

// An in-memory stream that counts the bytes read from it.
class MeasuredStream : public tessik::MemoryStreamAccess {
public:
    using MemoryStreamAccess::MemoryStreamAccess;
    std::uint64_t read(std::uint64_t count, void* dst) override {
        const std::uint64_t n = MemoryStreamAccess::read(count, dst);
        bytesRead += n;
        return n;
    }
    std::uint64_t bytesRead = 0;
};

}  // namespace velmar::test
