/*
 * Holds an animation's frame durations and loop count, and builds each frame on demand through the
 * function given at construction. Every index is checked against the duration list before use, so
 * that list also sets the number of frames.
 */
#include "tessik/FrameSequence.h"

#include <fmt/format.h>

#include "tessik/Error.h"

namespace tessik {

FrameSequence::FrameSequence(std::vector<std::uint32_t> durations, std::uint32_t loopCount,
                             MakeFrame makeFrame)
    : m_durations(std::move(durations)), m_loopCount(loopCount), m_makeFrame(std::move(makeFrame)) {
    if (!m_makeFrame)
        throw InvalidArgument("A frame sequence needs a function that makes its frames");
}

FrameSequence::~FrameSequence() = default;

void FrameSequence::requireFrame(std::uint64_t index) const {
    if (index >= m_durations.size()) {
        throw InvalidArgument(fmt::format("Frame {} out of range: the animation has {} frames",
                                          index, m_durations.size()));
    }
}

std::uint32_t FrameSequence::frameDuration(std::uint64_t index) const {
    requireFrame(index);
    return m_durations[index];
}

std::shared_ptr<ImageView> FrameSequence::frame(std::uint64_t index) const {
    requireFrame(index);
    // The sequence keeps no frame itself: each call asks m_makeFrame again, and a null result is
    // an error rather than being handed on.
    auto image = m_makeFrame(index);
    if (!image)
        throw Error(fmt::format("Frame {} is missing", index));
    return image;
}

}  // namespace tessik
