#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "ComposedFrames.h"
#include "RowStreamExtractor.h"
#include "tessik/RandomAccess.h"
#include "tessik/StreamAccess.h"
#include "velmar/OptionMap.h"

namespace velmar::png {

// A read-only view of a PNG file: 8-bit grey, grey+alpha, RGB or RGBA pixels, whatever the
// file's colour type and bit depth (low depths expanded, palettes made colours, tRNS made
// alpha, 16-bit samples scaled to 8 bits with rounding).
//
// Opening walks the file's chunk headers (see PngChunkWalk) and reads the header with
// libpng; no pixel is decoded. The walk finds the metadata wherever it is, before or after
// the image data: nodes "ICCP" (iCCP), "EXIF" (eXIf) and "XMP" (the text chunk of keyword
// "XML:com.adobe.xmp") under "root". Rows are decoded when read, from the top down, and kept
// decoding between reads that go down the picture; an interlaced file is decoded whole at
// its first read, once.
//
// Failures, all tessik::Error: at opening, bytes that are not PNG, a broken chunk structure,
// a header libpng refuses, and a complete file whose image data is too short for the picture
// its header claims (nothing is allocated for it). At every read of a file that ends before
// its IEND chunk: "PNG file cut short: ..." (no rows are made up). At a read that reaches
// them: damaged image data, and a palette index past the palette.
//
// Creation options, each read only when present:
// - "metadata.payloads" (bool): the nodes carry the blocks' bytes, read at opening: the
//   profile and compressed packets inflated, an "Exif\0\0" header in front of EXIF left out.
//   A block that cannot be given whole (its chunk cut short, a CRC that does not match,
//   damaged compressed data, more than 128 MiB once inflated) fails the opening: it is
//   neither dropped nor given in part.
// - "file.layout" (bool): a tessik::FileLayoutExtension: every chunk in file order, coding
//   "deflate", the stored bit depth, whether the file is complete, and for an APNG (acTL
//   chunk) its loop count and frame durations.
// - "animation.frames" (bool): an APNG (acTL chunk before the image data) offers
//   tessik::AnimationExtension under tessik::kAnimationExtensionId: its frames as shown (RGBA;
//   see ApngFrames), their durations and its loop count (num_plays); the view is then RGBA and
//   reads its first frame as shown. Its frame chunks are checked at opening (see
//   apngAnimationOf): a damaged APNG fails the opening.
class PngExtractor final : public common::RowStreamExtractor {
public:
    PngExtractor(std::shared_ptr<tessik::RandomAccess> source, const std::string& format,
                 const velmar::OptionMap& options);
    PngExtractor(std::shared_ptr<tessik::StreamAccess> source, const std::string& format,
                 const velmar::OptionMap& options);
    PngExtractor(const std::string& filePath, const std::string& format,
                 const velmar::OptionMap& options);
    ~PngExtractor() override;

    void read(const tessik::VectorX& index, void* dst) override;
    void readRegion(const tessik::RegionX& region, void* dst) override;

private:
    PngExtractor(std::shared_ptr<tessik::RandomAccess> source, const velmar::OptionMap& options,
                 std::int32_t originKind);

    std::shared_ptr<tessik::RandomAccess> m_source;
    std::string m_cutShort;  // where a file that ends early ends; empty for a whole file
    // An APNG's frames, with "animation.frames".
    std::shared_ptr<common::ComposedFrames> m_animation;
};

}  // namespace velmar::png
