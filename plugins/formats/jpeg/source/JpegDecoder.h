#pragma once

#include <cstdint>
#include <memory>

#include "RowDecoder.h"
#include "SequentialSource.h"
#include "tessik/MetadataPayloads.h"
#include "tessik/RandomAccess.h"

namespace velmar::jpeg {

// The rows of a JPEG file as 8-bit grey (one component) or RGB (YCbCr or RGB), decoded with
// libjpeg as they are read. Construction reads the header only (and the metadata blocks of
// its markers when asked); the first read starts the decoding, after checking what it will
// cost (JpegDecodeLimits.h). CMYK, YCCK and files of other component counts are refused when
// the header is read; corrupt data, data that ends early and a source that cannot be read
// throw tessik::Error (libjpeg's message, or the source's exception) when met.
class JpegDecoder final : public common::RowDecoder {
public:
    // With `readMetadata`, the ICC profile (APP2 "ICC_PROFILE" segments, reassembled), EXIF
    // (the first APP1 "Exif\0\0" segment, without that header: a TIFF structure) and XMP (the
    // first APP1 "http://ns.adobe.com/xap/1.0/\0" segment, without that header) that come
    // before the first scan.
    JpegDecoder(std::shared_ptr<tessik::RandomAccess> source, bool readMetadata);
    ~JpegDecoder() override;
    JpegDecoder(const JpegDecoder&) = delete;
    JpegDecoder& operator=(const JpegDecoder&) = delete;

    std::uint64_t width() const { return m_width; }
    std::uint64_t height() const { return m_height; }
    // 1 grey, 3 RGB.
    std::uint32_t channels() const { return m_channels; }
    // The metadata blocks read with the header, handed over once.
    tessik::MetadataPayloads takeMetadata() { return std::move(m_metadata); }

    void readRows(std::uint64_t count, std::uint8_t* dst) override;
    std::uint64_t rowsRead() const override { return m_rowsRead; }

    struct Decompression;

private:
    void readHeader(bool readMetadata);
    void startDecoding();

    common::SequentialSource m_reader;
    std::uint64_t m_fileBytes;
    std::unique_ptr<Decompression> m_state;
    std::uint64_t m_width = 0;
    std::uint64_t m_height = 0;
    std::uint32_t m_channels = 0;
    tessik::MetadataPayloads m_metadata;
    bool m_started = false;
    std::uint64_t m_rowsRead = 0;
};

}  // namespace velmar::jpeg
