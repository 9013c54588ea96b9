#include "SparseBuffer.h"

#include <sys/mman.h>
#include <new>

namespace velmar::webp {

SparseBuffer::SparseBuffer(std::uint64_t size) : m_size(size) {
    if (size == 0)
        return;
    // Anonymous pages are zero and take memory only once written; without a reservation of
    // swap for all of them, reserving a large range is cheap.
    void* mapping = ::mmap(nullptr, static_cast<std::size_t>(size), PROT_READ | PROT_WRITE,
                           MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (mapping == MAP_FAILED)
        throw std::bad_alloc();
    m_data = static_cast<std::uint8_t*>(mapping);
}

SparseBuffer::~SparseBuffer() {
    if (m_data != nullptr)
        ::munmap(m_data, static_cast<std::size_t>(m_size));
}

}  // namespace velmar::webp
