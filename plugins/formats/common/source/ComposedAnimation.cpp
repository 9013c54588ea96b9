/*
 * Serves the frames of an animation whose count, durations and loop count were given at
 * construction. Each frame() call makes a new view over the shared frame source, and the view
 * draws its pixels only when it is read.
 */
#include "ComposedAnimation.h"

#include <fmt/format.h>

#include "ComposedFrameView.h"
#include "tessik/Error.h"

namespace velmar::common {

ComposedAnimation::ComposedAnimation(std::shared_ptr<AnimationFrameSource> frames,
                                     tessik::VectorX canvas, std::uint32_t loopCount,
                                     std::vector<std::uint32_t> durations)
    : m_frames(std::move(frames)),
      m_canvas(std::move(canvas)),
      m_loopCount(loopCount),
      m_durations(std::move(durations)) {}

ComposedAnimation::~ComposedAnimation() = default;

void ComposedAnimation::requireFrame(std::uint64_t index) const {
    // The durations vector sets the frame count, so an index from 0 to size − 1 is valid.
    if (index >= m_durations.size()) {
        throw tessik::InvalidArgument(fmt::format(
            "Frame {} out of range: the animation has {} frames", index, m_durations.size()));
    }
}

std::uint32_t ComposedAnimation::frameDuration(std::uint64_t index) const {
    requireFrame(index);
    return m_durations[index];
}

std::shared_ptr<tessik::ImageView> ComposedAnimation::frame(std::uint64_t index) const {
    requireFrame(index);
    // Each call returns a new view that shares m_frames and the canvas shape.
    return std::make_shared<ComposedFrameView>(m_frames, index, m_canvas);
}

}  // namespace velmar::common
