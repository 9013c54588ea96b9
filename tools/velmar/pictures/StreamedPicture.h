#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "PictureHeader.h"
#include "PictureMetadata.h"
#include "RowReader.h"
#include "tessik/ImageView.h"

namespace velmar::cli {

// An image view of a picture file whose rows are decoded when they are read, so that the
// picture never has to exist whole: the WebP writer reads it in strips of rows from the top,
// and each strip is decoded straight into the writer's buffer. A read that starts above the
// rows decoded so far decodes again from the first row, so that every region of the picture
// reads right, in any order. Grey pixels (one or two channels) are GRAYSCALE, others RGB;
// two and four channels have alpha.
//
// Failures of the file (a row that cannot be decoded) are Failures about `name`, whoever
// reads: the message names the input, not the output being written from it.
class StreamedPicture final : public tessik::ImageView {
public:
    // Opens a new reader of the file, at its first row.
    using Open = std::function<std::unique_ptr<RowReader>()>;

    // Opens the file once, for its header (a failure then is the opener's).
    StreamedPicture(std::string name, Open open);

    const PictureHeader& header() const { return m_header; }
    // The picture's metadata. Rows not read yet are decoded first, since a PNG file may hold
    // its EXIF and XMP after the image data; a picture the writer read to its end costs no
    // more.
    PictureMetadata pictureMetadata();

    std::shared_ptr<tessik::Extension> extension(std::uint64_t id) const override;
    tessik::FlagSet<tessik::ImageCapability> capabilities() const override;
    const tessik::VectorX& shape() const override { return m_shape; }
    tessik::DataType dataType() const override { return m_dataType; }
    std::shared_ptr<const tessik::ImageProperties> properties() const override {
        return m_properties;
    }
    std::shared_ptr<tessik::MetadataNode> metadata() const override { return m_metadata; }
    // tessik::InvalidArgument "Required region out of image bounds" for a region outside the
    // picture.
    void readRegion(const tessik::RegionX& region, void* dst) override;

private:
    // Decodes rows up to `row` (excluded) into a row of scratch memory and drops them.
    void skipTo(std::uint64_t row);
    std::uint64_t rowBytes() const { return m_header.width * m_header.channels; }

    std::string m_name;
    Open m_open;
    std::unique_ptr<RowReader> m_reader;
    PictureHeader m_header;
    tessik::VectorX m_shape;
    tessik::DataType m_dataType;
    std::shared_ptr<tessik::ImageProperties> m_properties;
    std::shared_ptr<tessik::MetadataNode> m_metadata;
    std::vector<std::uint8_t> m_row;  // scratch: rows skipped or cut to a region's columns
};

}  // namespace velmar::cli
