/*
 * Gives decoded PNG rows to callers through two RowDecoder kinds. StreamedPngRows pulls rows from
 * its one decoder as they are asked for, turning a palette image's indices into colours one row at
 * a time. InterlacedPngRows share an InterlacedPngPicture, which decodes the whole picture at the
 * first request and then serves every row from memory. Both clamp each request to the rows left
 * and count the rows read.
 */
#include "PngRows.h"

#include <algorithm>

namespace velmar::png {

StreamedPngRows::StreamedPngRows(std::unique_ptr<PngDecoder> decoder)
    : m_decoder(std::move(decoder)) {}

void StreamedPngRows::readRows(std::uint64_t count, std::uint8_t* dst) {
    const PngPixelFormat& format = m_decoder->format();
    // Clamped to the rows left: with height 100 and 98 rows read, a request for 5 reads 2; at the
    // end it is 0.
    count = std::min(count, format.height - m_rowsRead);
    if (count == 0)
        return;
    if (format.indexed) {
        // Indices one row at a time, then their colours into the caller's memory.
        m_decoded.resize(format.decodedRowBytes);
        for (std::uint64_t r = 0; r < count; ++r) {
            m_decoder->readRows(1, m_decoded.data());
            format.toPixels(m_decoded.data(), dst + r * format.rowBytes(), m_rowsRead + r);
        }
    } else {
        m_decoder->readRows(count, dst);
    }
    m_rowsRead += count;
    if (m_rowsRead == format.height)
        m_decoder->readEnd();
}

InterlacedPngPicture::InterlacedPngPicture(std::shared_ptr<tessik::RandomAccess> source,
                                           std::unique_ptr<PngDecoder> first, PngPixelFormat format)
    : m_source(std::move(source)), m_first(std::move(first)), m_format(std::move(format)) {}

const std::uint8_t* InterlacedPngPicture::decodedRow(std::uint64_t y) {
    if (!m_rows) {
        std::unique_ptr<PngDecoder> decoder =
            m_first ? std::move(m_first) : std::make_unique<PngDecoder>(m_source);
        // Not zero-filled: libpng writes every byte.
        auto rows = std::make_unique_for_overwrite<std::uint8_t[]>(m_format.height *
                                                                   m_format.decodedRowBytes);
        decoder->readImage(rows.get());
        decoder->readEnd();
        // Kept only after readImage and readEnd both return, so a throw leaves m_rows null and the
        // next call decodes again, from a new decoder over m_source.
        m_rows = std::move(rows);
    }
    // y is not checked here; InterlacedPngRows asks only for rows below the height.
    return m_rows.get() + y * m_format.decodedRowBytes;
}

InterlacedPngRows::InterlacedPngRows(std::shared_ptr<InterlacedPngPicture> picture)
    : m_picture(std::move(picture)) {}

void InterlacedPngRows::readRows(std::uint64_t count, std::uint8_t* dst) {
    const PngPixelFormat& format = m_picture->format();
    count = std::min(count, format.height - m_rowsRead);
    for (std::uint64_t r = 0; r < count; ++r) {
        const std::uint64_t y = m_rowsRead + r;
        format.toPixels(m_picture->decodedRow(y), dst + r * format.rowBytes(), y);
    }
    m_rowsRead += count;
}

}  // namespace velmar::png
