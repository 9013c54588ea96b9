#pragma once

#include <memory>
#include <string>

#include "RowStreamExtractor.h"
#include "tessik/RandomAccess.h"
#include "tessik/StreamAccess.h"
#include "velmar/OptionMap.h"

namespace velmar::jpeg {

// A read-only view of a JPEG file: 8-bit grey (one component) or RGB (YCbCr or RGB). Opening
// reads the header and the metadata markers before the first scan; the pixels are decoded row
// by row when read (see RowStreamExtractor for regions), within the bounds of
// JpegDecodeLimits.h. The metadata tree "root" has a node "ICCP", "EXIF", "XMP" (in that order)
// for each block the file has.
//
// Creation options, each read only when present:
// - "metadata.payloads" (bool): the metadata nodes carry the blocks' bytes as string values
//   (EXIF as a TIFF structure, without the "Exif\0\0" header).
// - "file.layout" (bool): the view offers the file's marker segments (JpegLayout.h) under
//   tessik::kFileLayoutExtensionId; opening then reads the whole file once.
class JpegExtractor final : public common::RowStreamExtractor {
public:
    JpegExtractor(std::shared_ptr<tessik::RandomAccess> source, const std::string& format,
                  const velmar::OptionMap& options);
    JpegExtractor(std::shared_ptr<tessik::StreamAccess> source, const std::string& format,
                  const velmar::OptionMap& options);
    JpegExtractor(const std::string& filePath, const std::string& format,
                  const velmar::OptionMap& options);
    ~JpegExtractor() override;

private:
    JpegExtractor(std::shared_ptr<tessik::RandomAccess> source, std::int32_t originKind,
                  const velmar::OptionMap& options);
};

}  // namespace velmar::jpeg
