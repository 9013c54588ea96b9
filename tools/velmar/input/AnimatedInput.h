#pragma once

#include <memory>

#include "input/InputImage.h"
#include "tessik/AnimationExtension.h"
#include "tessik/AnimationView.h"
#include "tessik/ImageView.h"

namespace velmar::cli {

// The animation an image offers (opened with "animation.frames"); null for a still image.
std::shared_ptr<tessik::AnimationExtension> animationOf(const tessik::ImageView& image);

// The frames of an animated input as a writer takes them: each frame's read failures name the
// input, and the first frame carries `metadata` (the file's ICC profile, EXIF and XMP, or
// those that replace them), which a writer of animations takes from it.
std::shared_ptr<tessik::AnimationView> framesOf(
    const InputImage& input, std::shared_ptr<tessik::AnimationExtension> animation,
    std::shared_ptr<tessik::MetadataNode> metadata);

}  // namespace velmar::cli
