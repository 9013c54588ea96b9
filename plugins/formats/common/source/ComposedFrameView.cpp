/*
 * Presents one animation frame as a read-only, canvas-shaped image of 8-bit RGBA pixels with empty
 * root metadata. Single-element and region reads are checked against the canvas and then handed to
 * the shared AnimationFrameSource, which draws the frame on demand.
 */
#include "ComposedFrameView.h"

#include "tessik/Error.h"
#include "tessik/ImageProperties.h"
#include "tessik/MetadataNode.h"

namespace velmar::common {

ComposedFrameView::ComposedFrameView(std::shared_ptr<AnimationFrameSource> frames,
                                     std::uint64_t index, const tessik::VectorX& canvas)
    : m_frames(std::move(frames)), m_index(index) {
    m_shape = canvas;
    // Four 8-bit channels per pixel, matching the packed RGBA that AnimationFrameSource::read
    // writes.
    m_dataType = tessik::DataType(tessik::DataTypeId::UINT8X4);
    m_properties = tessik::ImageProperties::fromDataType(m_dataType);
    auto& info = m_properties->imageInfo();
    info.setInterpretation(tessik::ImageInterpretation::RGB);
    info.setAlpha(true);
    info.setAxesInterpretation(tessik::ImageTypeId::IMAGE);
    m_metadata = tessik::MetadataNodeFactory::create("root", nullptr);
    m_capabilities = tessik::ImageCapability::READ;
}

ComposedFrameView::~ComposedFrameView() = default;

void ComposedFrameView::read(const tessik::VectorX& index, void* dst) {
    // A single element is read as a region of size 1 along every axis, through the same bounds
    // check.
    ComposedFrameView::readRegion(
        tessik::RegionX(index, tessik::VectorX::createUniform(index.size(), 1)), dst);
}

void ComposedFrameView::readRegion(const tessik::RegionX& region, void* dst) {
    // The region must lie in the canvas, so the source is never asked for pixels outside it.
    if (!tessik::RegionX::createFullRegion(m_shape).contains(region))
        throw tessik::InvalidArgument("Required region out of image bounds");
    if (region.elementCount() == 0)
        return;
    m_frames->read(m_index, region, dst);
}

}  // namespace velmar::common
