/*
 * Checks AnimationView over a FrameSequence. Frames come from the sequence's callback only when an
 * image is asked for, and the animation extension is the sequence object itself. Out-of-range
 * frames, missing frames, unknown extensions and null arguments are refused with exact messages.
 */
#include "tessik/AnimationView.h"

#include <gtest/gtest.h>

#include "ExpectThrow.h"
#include "tessik/Error.h"
#include "tessik/FrameSequence.h"
#include "tessik/ImageViewFactory.h"

namespace {

// The frame's first dimension is `width`, so a check can tell which index made it.
std::shared_ptr<tessik::ImageView> frameOf(std::uint64_t width) {
    return tessik::ImageViewFactory::allocate({width, 2},
                                              tessik::DataType(tessik::DataTypeId::UINT8));
}

// Frames are made when asked for, each time; the view and its animation say the same.
TEST(AnimationView, GivesTheFramesOfItsAnimationWhenAskedFor) {
    std::vector<std::uint64_t> made;
    const auto sequence = std::make_shared<tessik::FrameSequence>(
        std::vector<std::uint32_t>{40, 0, 1000}, 3, [&](std::uint64_t index) {
            made.push_back(index);
            return frameOf(index + 1);
        });
    const tessik::AnimationView view(sequence);
    EXPECT_TRUE(made.empty());
    EXPECT_EQ(view.capabilities(), tessik::FlagSet(tessik::MultiImageCapability::READ));
    EXPECT_EQ(view.imageCount(), 3u);
    EXPECT_EQ(view.image(2)->shape()[0], 3u);
    EXPECT_EQ(view.image(0)->shape()[0], 1u);
    // Asking for frame 2 and then frame 0 made exactly those two, in that order, and none at
    // construction.
    EXPECT_EQ(made, (std::vector<std::uint64_t>{2, 0}));
    const auto animation = std::dynamic_pointer_cast<tessik::AnimationExtension>(
        view.extension(tessik::kAnimationExtensionId));
    ASSERT_EQ(animation, sequence);
    EXPECT_EQ(animation->loopCount(), 3u);
    EXPECT_EQ(animation->frameDuration(1), 0u);
    EXPECT_EQ(animation->frameDuration(2), 1000u);
}

TEST(AnimationView, RefusesWhatIsNotThere) {
    const auto sequence = std::make_shared<tessik::FrameSequence>(
        std::vector<std::uint32_t>{40, 40}, 0,
        [](std::uint64_t index) { return index == 1 ? nullptr : frameOf(4); });
    const tessik::AnimationView view(sequence);
    EXPECT_THROW_EXACT(view.extension(3), tessik::Error, "Extension 3 not found");
    EXPECT_THROW_EXACT(view.image(2), tessik::InvalidArgument,
                       "Frame 2 out of range: the animation has 2 frames");
    EXPECT_THROW_EXACT(sequence->frameDuration(2), tessik::InvalidArgument,
                       "Frame 2 out of range: the animation has 2 frames");
    EXPECT_THROW_EXACT(view.image(1), tessik::Error, "Frame 1 is missing");
    EXPECT_THROW(tessik::AnimationView(nullptr), tessik::InvalidArgument);
    EXPECT_THROW(tessik::FrameSequence({1}, 0, nullptr), tessik::InvalidArgument);
}

}  // namespace
