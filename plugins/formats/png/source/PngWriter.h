#pragma once

#include <memory>
#include <string>

#include "PictureWriter.h"
#include "tessik/StreamAccess.h"
#include "tessik/View.h"
#include "velmar/OptionMap.h"

namespace velmar::png {

// Writes one picture as a PNG file of 8-bit samples: grey, grey+alpha, RGB or RGBA as the
// input is (see common::PictureWriter for the input accepted, the call order and the texts),
// not interlaced, compressed by zlib at level 2 with the Up filter on every row. The input is
// read in strips of rows and the file written to the output as it is made.
//
// Metadata ("metadata.write"): the ICC profile as an iCCP chunk, EXIF as an eXIf chunk
// (without an "Exif\0\0" header), the XMP packet whole, every byte of it, as an uncompressed
// iTXt chunk of keyword "XML:com.adobe.xmp". A block the file cannot carry is left out and
// said in notices(): "ICC profile left out: {libpng's reason}" for a profile libpng refuses
// (damaged, or of another colour space than the picture's), "... left out: empty" for an
// empty block, "... left out: larger than a PNG chunk holds" past 2^31 - 1 bytes.
//
// setOption knows no option. Creation option, read only when present: "png.compression_level"
// (integer 0 to 9, zlib's level; tessik::Error "png.compression_level must be between 0 and
// 9" otherwise).
class PngWriter final : public common::PictureWriter {
public:
    // Writes to a stream shared with the caller, which stays open after finish().
    PngWriter(std::shared_ptr<tessik::View> view, std::shared_ptr<tessik::StreamAccess> stream,
              const std::string& format, const velmar::OptionMap& options);
    // Writes to a file, which is replaced only once the first bytes of the file arrive.
    PngWriter(std::shared_ptr<tessik::View> view, const std::string& path,
              const std::string& format, const velmar::OptionMap& options);
    ~PngWriter() override;

protected:
    void encode(tessik::StreamAccess& output) override;

private:
    void readOptions(const velmar::OptionMap& options);

    int m_compressionLevel;
};

}  // namespace velmar::png
