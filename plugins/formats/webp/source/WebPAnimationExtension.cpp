/*
 * Answers frame queries for an animation from the durations vector, whose length is the frame
 * count. Each frame is made as an AnimationFrameView over the shared AnimationFrames and the
 * canvas size. Both frameDuration and frame check the index first.
 */
#include "WebPAnimationExtension.h"

#include <fmt/format.h>

#include "AnimationFrameView.h"
#include "tessik/Error.h"

namespace velmar::webp {

WebPAnimationExtension::WebPAnimationExtension(std::shared_ptr<AnimationFrames> frames,
                                               tessik::VectorX canvas, std::uint32_t loopCount,
                                               std::vector<std::uint32_t> durations)
    : m_frames(std::move(frames)),
      m_canvas(std::move(canvas)),
      m_loopCount(loopCount),
      m_durations(std::move(durations)) {}

WebPAnimationExtension::~WebPAnimationExtension() = default;

void WebPAnimationExtension::requireFrame(std::uint64_t index) const {
    // Valid indices run from 0 to one below the durations' count, so an empty list rejects every
    // index.
    if (index >= m_durations.size()) {
        throw tessik::InvalidArgument(fmt::format(
            "Frame {} out of range: the animation has {} frames", index, m_durations.size()));
    }
}

std::uint32_t WebPAnimationExtension::frameDuration(std::uint64_t index) const {
    requireFrame(index);
    return m_durations[index];
}

std::shared_ptr<tessik::ImageView> WebPAnimationExtension::frame(std::uint64_t index) const {
    requireFrame(index);
    // Each call makes a new view, and all of them share m_frames.
    return std::make_shared<AnimationFrameView>(m_frames, index, m_canvas);
}

}  // namespace velmar::webp
