#pragma once

#include <cstdint>

#include "tessik/Region.h"

namespace velmar::common {

// The frames of an animation as they are shown, each the whole canvas once the frame is
// composed over what the frames before it left: drawn by the plugin (ComposedFrames) or by the
// format's own library. The frame views of one animation share one source.
class AnimationFrameSource {
public:
    virtual ~AnimationFrameSource() = default;

    // Copies `region` (inside the canvas, with pixels) of frame `index` (from 0), RGBA, packed
    // row after row, into `dst`. tessik::Error when the frame cannot be composed.
    virtual void read(std::uint64_t index, const tessik::RegionX& region, void* dst) = 0;
};

}  // namespace velmar::common
