#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "PictureWriter.h"

namespace velmar::netpbm {

// Writes a picture as a binary PGM (grey; colour becomes its luma), PPM (RGB; grey is
// repeated, alpha dropped), PAM (the input's own samples: GRAYSCALE, GRAYSCALE_ALPHA, RGB or
// RGB_ALPHA) or RAW file (the input's own samples, row after row, without header). 8-bit
// samples, maximum value 255. The input is read in strips of about 1 MiB, each strip one
// write, the header in the first.
//
// These files hold no metadata: each block "metadata.write" chooses is left out with a
// notice ("ICC profile left out: PPM files hold no metadata"), the picture still written.
// The writer has no options of its own.
class NetpbmWriter final : public common::PictureWriter {
public:
    NetpbmWriter(std::shared_ptr<tessik::View> view, std::shared_ptr<tessik::StreamAccess> stream,
                 const std::string& format, const velmar::OptionMap& options);
    NetpbmWriter(std::shared_ptr<tessik::View> view, const std::string& path,
                 const std::string& format, const velmar::OptionMap& options);
    ~NetpbmWriter() override;

protected:
    void encode(tessik::StreamAccess& output) override;

private:
    NetpbmWriter(std::shared_ptr<tessik::View> view, const std::string& format,
                 const velmar::OptionMap& options);
    // Samples a pixel in the file.
    std::uint32_t channels() const;
    std::string header(std::uint32_t channels) const;
    void noteMetadataLeftOut();

    std::string m_format;
};

}  // namespace velmar::netpbm
