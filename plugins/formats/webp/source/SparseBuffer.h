#pragma once

#include <cstdint>

namespace velmar::webp {

// A buffer the size of a whole file that costs address space but hardly any memory: it
// reads as zeros until pieces are written into it, and only the pages of written pieces
// take memory. It lets a parser that wants the file in one piece run over a large file of
// which only a few scattered bytes were read.
class SparseBuffer {
public:
    // std::bad_alloc when the address space cannot be reserved.
    explicit SparseBuffer(std::uint64_t size);
    ~SparseBuffer();
    SparseBuffer(const SparseBuffer&) = delete;
    SparseBuffer& operator=(const SparseBuffer&) = delete;

    // Null when the size is 0.
    const std::uint8_t* data() const { return m_data; }
    std::uint64_t size() const { return m_size; }
    // Where the bytes from `offset` go; `offset` is below size().
    std::uint8_t* at(std::uint64_t offset) { return m_data + offset; }

private:
    std::uint8_t* m_data = nullptr;
    std::uint64_t m_size;
};

}  // namespace velmar::webp
