#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "AnimationFrames.h"
#include "tessik/AnimationExtension.h"
#include "tessik/Vector.h"

namespace velmar::webp {

// The frames of an animated WebP file: their count, durations and loop count as its chunks
// say, and each frame as a view drawn by the shared AnimationFrames.
class WebPAnimationExtension final : public tessik::AnimationExtension {
public:
    WebPAnimationExtension(std::shared_ptr<AnimationFrames> frames, tessik::VectorX canvas,
                           std::uint32_t loopCount, std::vector<std::uint32_t> durations);
    ~WebPAnimationExtension() override;

    std::uint64_t frameCount() const override { return m_durations.size(); }
    std::uint32_t loopCount() const override { return m_loopCount; }
    std::uint32_t frameDuration(std::uint64_t index) const override;
    std::shared_ptr<tessik::ImageView> frame(std::uint64_t index) const override;

private:
    void requireFrame(std::uint64_t index) const;

    std::shared_ptr<AnimationFrames> m_frames;
    tessik::VectorX m_canvas;
    std::uint32_t m_loopCount;
    std::vector<std::uint32_t> m_durations;
};

}  // namespace velmar::webp
