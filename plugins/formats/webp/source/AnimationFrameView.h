#pragma once

#include <cstdint>
#include <memory>

#include "AbstractExtractor.h"
#include "AnimationFrames.h"

namespace velmar::webp {

// One frame of an animation as a read-only RGBA image of the canvas's shape; its pixels are
// drawn when it is read. Frames of one animation share its decoder.
class AnimationFrameView final : public common::AbstractExtractor {
public:
    AnimationFrameView(std::shared_ptr<AnimationFrames> frames, std::uint64_t index,
                       const tessik::VectorX& canvas);
    ~AnimationFrameView() override;

    void read(const tessik::VectorX& index, void* dst) override;
    // tessik::InvalidArgument "Required region out of image bounds" for a region outside the
    // canvas; a region without pixels reads nothing.
    void readRegion(const tessik::RegionX& region, void* dst) override;

private:
    std::shared_ptr<AnimationFrames> m_frames;
    std::uint64_t m_index;
};

}  // namespace velmar::webp
