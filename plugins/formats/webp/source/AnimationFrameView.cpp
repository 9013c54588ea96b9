/*
 * Serves one frame of an animation as a read-only image whose shape is the canvas and whose pixels
 * are four 8-bit samples; each read, after a bounds check, goes to the shared AnimationFrames with
 * this frame's index.
 */
#include "AnimationFrameView.h"

#include "RgbProperties.h"
#include "tessik/Error.h"
#include "tessik/MetadataNode.h"

namespace velmar::webp {

AnimationFrameView::AnimationFrameView(std::shared_ptr<AnimationFrames> frames, std::uint64_t index,
                                       const tessik::VectorX& canvas)
    : m_frames(std::move(frames)), m_index(index) {
    m_shape = canvas;
    m_dataType = tessik::DataType(tessik::DataTypeId::UINT8X4);
    m_properties = rgbProperties(m_dataType, true);
    m_metadata = tessik::MetadataNodeFactory::create("root", nullptr);
    m_capabilities = tessik::ImageCapability::READ;
}

AnimationFrameView::~AnimationFrameView() = default;

void AnimationFrameView::read(const tessik::VectorX& index, void* dst) {
    // One pixel is read as a region whose size is 1 along every axis of the index.
    AnimationFrameView::readRegion(
        tessik::RegionX(index, tessik::VectorX::createUniform(index.size(), 1)), dst);
}

void AnimationFrameView::readRegion(const tessik::RegionX& region, void* dst) {
    if (!tessik::RegionX::createFullRegion(m_shape).contains(region))
        throw tessik::InvalidArgument("Required region out of image bounds");
    // An empty region returns before the shared frames are asked, so it never opens or advances
    // the decoder.
    if (region.elementCount() == 0)
        return;
    m_frames->read(m_index, region, dst);
}

}  // namespace velmar::webp
