#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tessik/RandomAccess.h"

namespace velmar::common {

// Small reads at increasing offsets of a random-access source, served from one window of it,
// so that walking a file's many small headers makes few reads of the source. The window's
// size is the walker's choice: small where it jumps over large blocks it does not read, larger
// where it reads every few bytes.
class WindowReader {
public:
    WindowReader(tessik::RandomAccess& source, std::size_t windowBytes)
        : m_source(source), m_windowBytes(windowBytes) {}

    // Up to `count` bytes at `offset` into `dst`; fewer only at the end of the source.
    std::size_t read(std::uint64_t offset, std::size_t count, std::uint8_t* dst);
    // The byte at `offset`; false at the end of the source.
    bool byte(std::uint64_t offset, std::uint8_t& value) { return read(offset, 1, &value) == 1; }

private:
    tessik::RandomAccess& m_source;
    std::size_t m_windowBytes;
    std::uint64_t m_start = 0;
    std::vector<std::uint8_t> m_window;
};

}  // namespace velmar::common
