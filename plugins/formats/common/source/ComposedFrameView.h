#pragma once

#include <cstdint>
#include <memory>

#include "AbstractExtractor.h"
#include "AnimationFrameSource.h"

namespace velmar::common {

// One frame of an animation as a read-only RGBA image of the canvas's shape; its pixels are
// drawn when it is read. The frames of one animation share its AnimationFrameSource.
class ComposedFrameView final : public AbstractExtractor {
public:
    ComposedFrameView(std::shared_ptr<AnimationFrameSource> frames, std::uint64_t index,
                      const tessik::VectorX& canvas);
    ~ComposedFrameView() override;

    void read(const tessik::VectorX& index, void* dst) override;
    // tessik::InvalidArgument "Required region out of image bounds" for a region outside the
    // canvas; a region without pixels reads nothing.
    void readRegion(const tessik::RegionX& region, void* dst) override;

private:
    std::shared_ptr<AnimationFrameSource> m_frames;
    std::uint64_t m_index;
};

}  // namespace velmar::common
