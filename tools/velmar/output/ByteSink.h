#pragma once

#include <cstddef>
#include <cstdint>

namespace velmar::cli {

// Where the tool's output bytes go. write() takes all `count` bytes or throws; nothing is
// held back, so a failure is reported by the write that meets it.
class ByteSink {
public:
    virtual ~ByteSink() = default;
    virtual void write(const std::uint8_t* data, std::size_t count) = 0;
};

}  // namespace velmar::cli
