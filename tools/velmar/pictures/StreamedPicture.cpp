/*
 * Adapts a RowReader to tessik's ImageView. The constructor opens one reader and derives from its
 * header the shape, an 8-bit unsigned data type with one sample per channel, and the grey or RGB
 * interpretation and alpha. readRegion and pictureMetadata run under about(m_name, ...) and reach
 * their first row through skipTo. skipTo decodes forward and drops rows, or calls m_open for a
 * fresh reader when the wanted row lies above those already read. m_row is scratch memory of one
 * full row.
 */
#include "StreamedPicture.h"

#include <fmt/format.h>
#include <cstring>

#include "../Failure.h"
#include "tessik/Error.h"
#include "tessik/MetadataNode.h"

namespace velmar::cli {

StreamedPicture::StreamedPicture(std::string name, Open open)
    : m_name(std::move(name)), m_open(std::move(open)), m_reader(m_open()) {
    m_header = m_reader->header();
    m_shape = tessik::VectorX{m_header.width, m_header.height};
    m_dataType = tessik::DataType(tessik::PrimitiveTypeId::UNSIGNED_INTEGER, m_header.channels, 8);
    m_properties = tessik::ImageProperties::fromDataType(m_dataType);
    m_properties->imageInfo().setInterpretation(m_header.channels >= 3
                                                    ? tessik::ImageInterpretation::RGB
                                                    : tessik::ImageInterpretation::GRAYSCALE);
    m_properties->imageInfo().setAlpha(m_header.channels == 2 || m_header.channels == 4);
    m_metadata = tessik::MetadataNodeFactory::create("root", nullptr);
}

std::shared_ptr<tessik::Extension> StreamedPicture::extension(std::uint64_t id) const {
    throw tessik::Error(fmt::format("Extension {} not found", id));
}

tessik::FlagSet<tessik::ImageCapability> StreamedPicture::capabilities() const {
    return tessik::FlagSet<tessik::ImageCapability>(tessik::ImageCapability::READ);
}

void StreamedPicture::skipTo(std::uint64_t row) {
    // A reader only moves forward, so a row above those already decoded can only be reached by
    // reopening at the first row.
    if (row < m_reader->rowsRead())
        m_reader = m_open();
    // Sized here because readRegion's column copy also uses m_row and always runs after skipTo.
    m_row.resize(rowBytes());
    while (m_reader->rowsRead() < row)
        m_reader->readRows(1, m_row.data());
}

void StreamedPicture::readRegion(const tessik::RegionX& region, void* dst) {
    if (!tessik::RegionX::createFullRegion(m_shape).contains(region))
        throw tessik::InvalidArgument("Required region out of image bounds");
    if (region.elementCount() == 0)
        return;
    about(m_name, [&] {
        const std::uint64_t x = region.origin()[0], width = region.size()[0];
        const std::uint64_t y = region.origin()[1], height = region.size()[1];
        skipTo(y);
        auto* out = static_cast<std::uint8_t*>(dst);
        // A region contained in the picture that has the picture's width starts at x 0, so its
        // rows lie back to back in dst.
        if (width == m_header.width) {
            // Whole rows: decoded straight into the caller's memory.
            m_reader->readRows(height, out);
            return;
        }
        const std::uint64_t pixelBytes = m_header.channels;
        // Narrower regions are decoded a whole row at a time and cut to their columns. For
        // example, x 10, width 5 and 3 channels copies bytes 30 to 44 of each row.
        for (std::uint64_t r = 0; r < height; ++r) {
            m_reader->readRows(1, m_row.data());
            std::memcpy(out + r * width * pixelBytes, m_row.data() + x * pixelBytes,
                        width * pixelBytes);
        }
    });
}

PictureMetadata StreamedPicture::pictureMetadata() {
    return about(m_name, [&] {
        // Skipping to the height decodes every row that is left, so chunks stored after the image
        // data reach the reader's metadata.
        skipTo(m_header.height);
        return m_reader->metadata();
    });
}

}  // namespace velmar::cli
