#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "tessik/RandomAccess.h"

namespace velmar::common {

// Reads a random-access source from its start to its end, a block at a time: the input of
// decoders that pull their bytes in order (libpng, libjpeg). Memory is one block, whatever
// the size of the source.
class SequentialSource {
public:
    explicit SequentialSource(std::shared_ptr<tessik::RandomAccess> source);

    // The next bytes, as many as one read of the source gives (up to a block); none at the
    // end of the source. They stay valid until the next call.
    std::pair<const std::uint8_t*, std::size_t> nextBlock();
    // Up to `count` next bytes into `dst`; fewer only at the end of the source.
    std::size_t read(std::uint8_t* dst, std::size_t count);
    // Bytes handed out so far.
    std::uint64_t position() const { return m_offset - (m_block.size() - m_blockUsed); }

private:
    // Reads the next block once the current one is used up; false at the end of the source.
    bool refill();

    std::shared_ptr<tessik::RandomAccess> m_source;
    std::uint64_t m_offset = 0;  // of the first byte after m_block
    std::vector<std::uint8_t> m_block;
    std::size_t m_blockUsed = 0;  // bytes of m_block already handed out
};

}  // namespace velmar::common
