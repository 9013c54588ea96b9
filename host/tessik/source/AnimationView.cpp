#include "tessik/AnimationView.h"

#include <fmt/format.h>

#include "tessik/Error.h"

namespace tessik {

AnimationView::AnimationView(std::shared_ptr<AnimationExtension> animation)
    : m_animation(std::move(animation)) {
    if (!m_animation)
        throw InvalidArgument("An animation view needs an animation");
}

AnimationView::~AnimationView() = default;

std::shared_ptr<Extension> AnimationView::extension(std::uint64_t id) const {
    if (id != kAnimationExtensionId)
        throw Error(fmt::format("Extension {} not found", id));
    return m_animation;
}

FlagSet<MultiImageCapability> AnimationView::capabilities() const {
    return MultiImageCapability::READ;
}

std::uint64_t AnimationView::imageCount() const {
    return m_animation->frameCount();
}

std::shared_ptr<ImageView> AnimationView::image(std::uint64_t index) const {
    return m_animation->frame(index);
}

}  // namespace tessik
