#pragma once

#include <memory>
#include <string>

#include "PictureWriter.h"

namespace velmar::jpeg {

// Writes a view as one JPEG file with libjpeg: grey input as a grey file, colour as YCbCr with
// the chroma halved both ways (4:2:0), baseline Huffman coding with libjpeg's standard tables
// (with the default settings, the file cjpeg makes of the same picture). Alpha cannot be
// stored: it is left out, and said so in notices(). The input is read in strips of rows,
// handed to libjpeg as they come; the coded bytes go to the output a block at a time.
//
// Options (createWriter's option map, or setOption): "quality" (0 to 100, default 75, as
// cjpeg; a fraction is rounded), tessik::Error "Quality should be between 0 (smallest file) and
// 100 (best quality)" outside. Read only from the option map, and only when present:
// "jpeg.progressive" (bool): a progressive file (libjpeg's simple progression);
// "jpeg.optimize" (bool): Huffman tables made for the picture (a smaller file). Either makes
// libjpeg hold the whole picture's coefficients.
//
// Metadata chosen by "metadata.write": the ICC profile in APP2 "ICC_PROFILE" segments (as
// many as it needs, up to 255), EXIF in an APP1 segment behind "Exif\0\0", XMP in an APP1
// segment behind its namespace. A block larger than its segments hold is left out, and said
// so in notices().
class JpegWriter final : public common::PictureWriter {
public:
    JpegWriter(std::shared_ptr<tessik::View> view, std::shared_ptr<tessik::StreamAccess> stream,
               const std::string& format, const velmar::OptionMap& options);
    JpegWriter(std::shared_ptr<tessik::View> view, const std::string& path,
               const std::string& format, const velmar::OptionMap& options);
    ~JpegWriter() override;

    struct Compression;

protected:
    bool applyOption(const std::string& name,
                     const std::shared_ptr<tessik::VariantDataValue>& value) override;
    void encode(tessik::StreamAccess& output) override;

private:
    void readOptions(const velmar::OptionMap& options);
    void setQuality(double quality);
    // The metadata blocks to write; those that do not fit are left out with a notice.
    tessik::MetadataPayloads metadataThatFits();

    int m_quality = 75;
    bool m_progressive = false;
    bool m_optimize = false;
};

}  // namespace velmar::jpeg
