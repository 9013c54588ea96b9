#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "AbstractExtractor.h"
#include "tessik/RandomAccess.h"
#include "tessik/StreamAccess.h"
#include "velmar/OptionMap.h"

namespace velmar::webp {

// A read-only view of a WebP image. Construction reads the bitstream features and notes
// which ICCP, EXIF and XMP chunks the file has; every read decodes the stream afresh,
// cropped to the requested rectangle, straight into the caller's buffer when the
// rectangle starts at even coordinates. Pixels are RGB, or RGBA when the image has alpha.
//
// Every region equals the matching part of the full image, also where libwebp's own cropped
// decode does not: lossy files whose alpha is lossless-coded and horizontally filtered are
// decoded from the top row for regions below it.
//
// Creation options, each read only when present:
// - "webp.require_complete" (bool): when true, a read whose stream ends before every row of
//   the requested region is decoded throws tessik::Error "Image data ends early: {decoded} of
//   {wanted} rows" instead of returning with those rows left as they were. Without it, or
//   false, such a read returns normally.
// - "webp.threads" (bool): when true, libwebp decodes lossy images with a second thread
//   (its use_threads option), for the same pixels sooner. Without it, or false, every read
//   runs on the caller's thread alone.
class WebPExtractor final : public common::AbstractExtractor {
public:
    WebPExtractor(std::shared_ptr<tessik::RandomAccess> source, const std::string& format,
                  const velmar::OptionMap& options);
    WebPExtractor(std::shared_ptr<tessik::StreamAccess> source, const std::string& format,
                  const velmar::OptionMap& options);
    WebPExtractor(const std::string& filePath, const std::string& format,
                  const velmar::OptionMap& options);
    ~WebPExtractor() override;

    void read(const tessik::VectorX& index, void* dst) override;
    // Rows the stream does not hold (a file cut short) are left as they were in `dst`, unless
    // "webp.require_complete" asked for an error.
    void readRegion(const tessik::RegionX& region, void* dst) override;

private:
    WebPExtractor(std::shared_ptr<tessik::StreamAccess> stream, std::int32_t originKind);
    void readOptions(const velmar::OptionMap& options);
    void readHeader();
    void readMetadata();

    std::shared_ptr<tessik::StreamAccess> m_stream;
    std::vector<std::uint8_t> m_buffer;
    bool m_hasAlpha = false;
    bool m_requireComplete = false;
    bool m_useThreads = false;
    // libwebp's cropped decode gets this file's alpha wrong below the top row: regions that
    // start below it are decoded from the top row.
    bool m_decodeFromTopRow = false;
};

}  // namespace velmar::webp
