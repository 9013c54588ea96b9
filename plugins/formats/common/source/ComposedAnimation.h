#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "AnimationFrameSource.h"
#include "tessik/AnimationExtension.h"
#include "tessik/Vector.h"

namespace velmar::common {

// The frames of an animated file as an AnimationExtension: their count, durations and loop
// count as the file says, and each frame a view drawn by the shared AnimationFrameSource.
class ComposedAnimation final : public tessik::AnimationExtension {
public:
    ComposedAnimation(std::shared_ptr<AnimationFrameSource> frames, tessik::VectorX canvas,
                      std::uint32_t loopCount, std::vector<std::uint32_t> durations);
    ~ComposedAnimation() override;

    std::uint64_t frameCount() const override { return m_durations.size(); }
    std::uint32_t loopCount() const override { return m_loopCount; }
    std::uint32_t frameDuration(std::uint64_t index) const override;
    std::shared_ptr<tessik::ImageView> frame(std::uint64_t index) const override;

private:
    void requireFrame(std::uint64_t index) const;

    std::shared_ptr<AnimationFrameSource> m_frames;
    tessik::VectorX m_canvas;
    std::uint32_t m_loopCount;
    std::vector<std::uint32_t> m_durations;
};

}  // namespace velmar::common
