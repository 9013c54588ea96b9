/*
 * Decodes a still WebP picture downward through one libwebp incremental decoder, feeding it the
 * stream in kAppendSlice pieces. readRows calls feed until enough rows are decoded, then copies
 * them out of libwebp's output buffer. m_fed, m_done and m_nextRow carry the position from one
 * call to the next, so each read continues where the last one ended.
 */
#include "TopDownDecoder.h"

#include <algorithm>
#include <cstring>

#include "tessik/Error.h"

namespace velmar::webp {

TopDownDecoder::TopDownDecoder(bool alpha, const WebPDecoderOptions& options)
    : m_block(kAppendSlice) {
    if (!WebPInitDecoderConfig(&m_config))
        throw tessik::Error("WebP library cannot be initialized");
    m_config.output.colorspace = alpha ? MODE_RGBA : MODE_RGB;
    m_config.options = options;
    // No bytes go in up front: all data arrives through feed. If construction fails here the
    // destructor never runs, so the output buffer is freed on this path.
    m_decoder = WebPIDecode(nullptr, 0, &m_config);
    if (m_decoder == nullptr) {
        WebPFreeDecBuffer(&m_config.output);
        throw tessik::Error("Error at WEBP decoder initialization");
    }
}

TopDownDecoder::~TopDownDecoder() {
    WebPIDelete(m_decoder);
    WebPFreeDecBuffer(&m_config.output);
}

std::uint64_t TopDownDecoder::decodedRows() const {
    int rows = 0;
    // This is null until libwebp has made its output buffer, which counts as no rows.
    if (WebPIDecGetRGB(m_decoder, &rows, nullptr, nullptr, nullptr) == nullptr)
        return 0;
    return static_cast<std::uint64_t>(rows);
}

void TopDownDecoder::feed(tessik::StreamAccess& stream) {
    // The stream may have moved since the last feed; resuming at m_fed keeps the appended bytes
    // contiguous.
    if (stream.tell() != m_fed)
        stream.seek(static_cast<std::int64_t>(m_fed), tessik::SeekOrigin::BEGIN);
    const std::uint64_t n = stream.read(kAppendSlice, m_block.data());
    if (n == 0) {
        m_done = true;
        return;
    }
    m_fed += n;
    const VP8StatusCode status =
        WebPIAppend(m_decoder, m_block.data(), static_cast<std::size_t>(n));
    if (status != VP8_STATUS_OK && status != VP8_STATUS_SUSPENDED)
        throw tessik::Error("Error occured during WEBP decoding");
    // SUSPENDED asks for more bytes, while OK means the picture is complete.
    m_done = status == VP8_STATUS_OK;
}

std::uint64_t TopDownDecoder::readRows(tessik::StreamAccess& stream, std::uint64_t count,
                                       std::uint8_t* dst) {
    const std::uint64_t first = m_nextRow;
    while (!m_done && decodedRows() < first + count)
        feed(stream);
    int width = 0, stride = 0;
    const std::uint8_t* pixels = WebPIDecGetRGB(m_decoder, nullptr, &width, nullptr, &stride);
    const std::uint64_t ready = std::min(decodedRows(), first + count);
    // For example, with first 10 and count 8, if 14 rows are decoded when the stream ends, rows 10
    // to 13 are copied and 4 is returned.
    const std::uint64_t rows = ready > first ? ready - first : 0;
    const std::uint64_t rowBytes =
        static_cast<std::uint64_t>(width) * (m_config.output.colorspace == MODE_RGBA ? 4 : 3);
    for (std::uint64_t r = 0; r < rows; ++r)
        std::memcpy(dst + r * rowBytes, pixels + (first + r) * static_cast<std::uint64_t>(stride),
                    rowBytes);
    // This moves past every row asked for, even when fewer were copied.
    m_nextRow = first + count;
    return rows;
}

}  // namespace velmar::webp
