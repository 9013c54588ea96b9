#pragma once

#include <cstdint>
#include <memory>

#include "tessik/AnimationExtension.h"
#include "tessik/Export.h"
#include "tessik/MultiImageView.h"

namespace tessik {

// An animation as a multi-image view: its images are the animation's frames, in order, and
// it offers the animation itself (durations, loop count) under kAnimationExtensionId. This is
// what a writer that makes animated files is given; the animation may be a file's (the
// AnimationExtension of an image opened with "animation.frames") or a host's own
// (tessik::FrameSequence). Frames are made when image() asks for them.
class TESSIK_API AnimationView final : public MultiImageView {
public:
    // tessik::InvalidArgument for a null animation.
    explicit AnimationView(std::shared_ptr<AnimationExtension> animation);
    ~AnimationView() override;

    // The animation under kAnimationExtensionId; tessik::Error "Extension {id} not found"
    // for any other identifier.
    std::shared_ptr<Extension> extension(std::uint64_t id) const override;
    // READ.
    FlagSet<MultiImageCapability> capabilities() const override;
    std::uint64_t imageCount() const override;
    // Frame `index`; tessik::InvalidArgument past the last.
    std::shared_ptr<ImageView> image(std::uint64_t index) const override;

private:
    std::shared_ptr<AnimationExtension> m_animation;
};

}  // namespace tessik
