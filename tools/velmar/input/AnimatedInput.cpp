/*
 * Turns an image's animation extension into a frame sequence a writer can take. animationOf treats
 * a tessik::Error from the extension lookup as a still image. framesOf reads every frame duration
 * and the loop count up front, then builds a FrameSequence whose callback opens a frame by index
 * when asked.
 */
#include "AnimatedInput.h"

#include <vector>

#include "input/NamedView.h"
#include "tessik/Error.h"
#include "tessik/FrameSequence.h"

namespace velmar::cli {

std::shared_ptr<tessik::AnimationExtension> animationOf(const tessik::ImageView& image) {
    try {
        return std::dynamic_pointer_cast<tessik::AnimationExtension>(
            image.extension(tessik::kAnimationExtensionId));
    } catch (const tessik::Error&) {
        // Null is also what the dynamic cast gives if the extension has another type.
        return nullptr;  // a still image
    }
}

std::shared_ptr<tessik::AnimationView> framesOf(
    const InputImage& input, std::shared_ptr<tessik::AnimationExtension> animation,
    std::shared_ptr<tessik::MetadataNode> metadata) {
    std::vector<std::uint32_t> durations;
    // Takes one frameDuration call per frame, made before any frame is opened.
    for (std::uint64_t i = 0; i < animation->frameCount(); ++i)
        durations.push_back(animation->frameDuration(i));
    const std::uint32_t loops = animation->loopCount();
    auto frames = std::make_shared<tessik::FrameSequence>(
        std::move(durations), loops,
        [animation, name = input.name, metadata = std::move(metadata)](std::uint64_t index) {
            // Only frame 0 receives the metadata; every later frame gets null.
            return withNamedFailures(animation->frame(index), name,
                                     index == 0 ? metadata : nullptr);
        });
    return std::make_shared<tessik::AnimationView>(std::move(frames));
}

}  // namespace velmar::cli
