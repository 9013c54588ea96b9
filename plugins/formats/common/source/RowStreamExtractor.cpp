/*
 * Serves reads of a picture decoded row by row from the top, keeping one decoder at its next row.
 * A read at or below that row decodes forward; a read above it reopens the picture through m_open
 * and decodes again from row 0. Whole-row regions decode straight into the caller's buffer, and
 * narrower ones pass each row through m_row.
 */
#include "RowStreamExtractor.h"

#include <cstring>

#include "tessik/Error.h"

namespace velmar::common {

// The first decoder arrives already open; m_open makes each later one.
void RowStreamExtractor::setDecoder(OpenDecoder open, std::unique_ptr<RowDecoder> first) {
    m_open = std::move(open);
    m_decoder = std::move(first);
}

std::uint64_t RowStreamExtractor::rowBytes() const {
    return m_shape[0] * m_dataType.byteCount();
}

void RowStreamExtractor::skipTo(std::uint64_t row) {
    if (!m_decoder || row < m_decoder->rowsRead())
        m_decoder = m_open();
    // Sized here because the narrow-region path reads into m_row right after skipTo.
    m_row.resize(rowBytes());
    while (m_decoder->rowsRead() < row)
        m_decoder->readRows(1, m_row.data());
}

void RowStreamExtractor::read(const tessik::VectorX& index, void* dst) {
    RowStreamExtractor::readRegion(
        tessik::RegionX(index, tessik::VectorX::createUniform(index.size(), 1)), dst);
}

void RowStreamExtractor::readRegion(const tessik::RegionX& region, void* dst) {
    if (!tessik::RegionX::createFullRegion(m_shape).contains(region))
        throw tessik::InvalidArgument("Required region out of image bounds");
    if (region.elementCount() == 0)
        return;
    // Column along dimension 0, row along dimension 1: a 1 x 1 region at (5, 2) skips to row 2 and
    // copies the pixel starting at byte 5 × pixel size.
    const std::uint64_t x = region.origin()[0], width = region.size()[0];
    const std::uint64_t y = region.origin()[1], height = region.size()[1];
    // A decoder that failed part-way is dropped, so that the next read starts afresh.
    struct DropUnlessDone {
        std::unique_ptr<RowDecoder>& decoder;
        bool done = false;
        ~DropUnlessDone() {
            if (!done)
                decoder.reset();
        }
    } guard{m_decoder};
    skipTo(y);
    auto* out = static_cast<std::uint8_t*>(dst);
    if (width == m_shape[0]) {
        // Whole rows: decoded straight into the caller's memory.
        m_decoder->readRows(height, out);
        guard.done = true;
        return;
    }
    const std::uint64_t pixelBytes = m_dataType.byteCount();
    for (std::uint64_t r = 0; r < height; ++r) {
        m_decoder->readRows(1, m_row.data());
        std::memcpy(out + r * width * pixelBytes, m_row.data() + x * pixelBytes,
                    width * pixelBytes);
    }
    guard.done = true;
}

}  // namespace velmar::common
