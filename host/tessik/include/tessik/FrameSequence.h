#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "tessik/AnimationExtension.h"
#include "tessik/Export.h"
#include "tessik/ImageView.h"

namespace tessik {

// An animation a host puts together: how long each frame shows, how many times the whole
// plays, and a function that makes frame `index` when it is asked for (opens a file, say), so
// that nothing is made before it is needed and a reader that takes the frames one at a time
// holds one at a time.
class TESSIK_API FrameSequence final : public AnimationExtension {
public:
    using MakeFrame = std::function<std::shared_ptr<ImageView>(std::uint64_t index)>;

    // One frame per entry of `durations` (milliseconds); `loopCount` 0 plays forever.
    FrameSequence(std::vector<std::uint32_t> durations, std::uint32_t loopCount,
                  MakeFrame makeFrame);
    ~FrameSequence() override;

    std::uint64_t frameCount() const override { return m_durations.size(); }
    std::uint32_t loopCount() const override { return m_loopCount; }
    std::uint32_t frameDuration(std::uint64_t index) const override;
    // What makeFrame gives; tessik::Error "Frame {index} is missing" when it gives nothing.
    std::shared_ptr<ImageView> frame(std::uint64_t index) const override;

private:
    void requireFrame(std::uint64_t index) const;

    std::vector<std::uint32_t> m_durations;
    std::uint32_t m_loopCount;
    MakeFrame m_makeFrame;
};

}  // namespace tessik
