#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "PngDecoder.h"
#include "RowDecoder.h"
#include "tessik/RandomAccess.h"

namespace velmar::png {

// The rows of a PNG file that is not interlaced, decoded as they are asked for. Once the last
// row is read, the chunks after the image data are read too, so that a damaged end fails the
// read that reaches it.
class StreamedPngRows final : public common::RowDecoder {
public:
    explicit StreamedPngRows(std::unique_ptr<PngDecoder> decoder);

    void readRows(std::uint64_t count, std::uint8_t* dst) override;
    std::uint64_t rowsRead() const override { return m_rowsRead; }

private:
    std::unique_ptr<PngDecoder> m_decoder;
    std::vector<std::uint8_t> m_decoded;  // a palette image's row of indices
    std::uint64_t m_rowsRead = 0;
};

// An interlaced picture, whose rows come in passes over the whole of it: decoded whole, once,
// at its first read, then kept for every later read. A decoding that fails keeps nothing, so
// that the next read starts again from the file's first byte.
class InterlacedPngPicture {
public:
    // `first` is the decoder that read the header (used by the first decoding), or null.
    InterlacedPngPicture(std::shared_ptr<tessik::RandomAccess> source,
                         std::unique_ptr<PngDecoder> first, PngPixelFormat format);

    const PngPixelFormat& format() const { return m_format; }
    // Decodes the picture unless it was; then row `y` as libpng decoded it.
    const std::uint8_t* decodedRow(std::uint64_t y);

private:
    std::shared_ptr<tessik::RandomAccess> m_source;
    std::unique_ptr<PngDecoder> m_first;
    PngPixelFormat m_format;
    std::unique_ptr<std::uint8_t[]> m_rows;  // the decoded picture, once decoded
};

// Rows of an interlaced picture, from its one decoding.
class InterlacedPngRows final : public common::RowDecoder {
public:
    explicit InterlacedPngRows(std::shared_ptr<InterlacedPngPicture> picture);

    void readRows(std::uint64_t count, std::uint8_t* dst) override;
    std::uint64_t rowsRead() const override { return m_rowsRead; }

private:
    std::shared_ptr<InterlacedPngPicture> m_picture;
    std::uint64_t m_rowsRead = 0;
};

}  // namespace velmar::png
