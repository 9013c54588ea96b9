// Every frame of an animation is drawn over the whole canvas, so a small file of many tiny
// frames on a large canvas (2,000 frames of 1 x 1 on 8192 x 8192: about 100 KB) would keep a
// read of its last frame busy for minutes. Reaching a frame may draw at most 2^32 pixels in
// all: a frame beyond is refused with a clear error before anything is drawn or allocated.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include "ExpectThrow.h"
#include "WebPFixtures.h"
#include "WebPTestSupport.h"
#include "tessik/AnimationExtension.h"
#include "tessik/Error.h"
#include "tessik/StreamAccessFactory.h"
#include "velmar/OptionKeys.h"

using namespace velmar::test;

namespace {

// `frames` frames of one pixel each, alternating colours so that none merges with the one
// before, made by libwebp's animation encoder; then the canvas is set to `side` x `side`.
Bytes floodOfTinyFrames(int frames, int side) {
    WebPAnimEncoderOptions options;
    if (!WebPAnimEncoderOptionsInit(&options))
        throw std::runtime_error("libwebp version mismatch");
    WebPAnimEncoder* encoder = WebPAnimEncoderNew(1, 1, &options);
    WebPConfig config;
    WebPConfigInit(&config);
    config.lossless = 1;
    bool ok = encoder != nullptr;
    for (int i = 0; ok && i < frames; ++i) {
        WebPPicture picture;
        WebPPictureInit(&picture);
        picture.use_argb = 1;
        picture.width = 1;
        picture.height = 1;
        const std::uint8_t pixel[4] = {static_cast<std::uint8_t>(i % 2 * 255), 0, 0, 255};
        ok = WebPPictureImportRGBA(&picture, pixel, 4) != 0 &&
             WebPAnimEncoderAdd(encoder, &picture, i * 10, &config) != 0;
        WebPPictureFree(&picture);
    }
    WebPData assembled = {nullptr, 0};
    ok = ok && WebPAnimEncoderAdd(encoder, nullptr, frames * 10, nullptr) != 0 &&
         WebPAnimEncoderAssemble(encoder, &assembled) != 0;
    WebPAnimEncoderDelete(encoder);
    Bytes animation(assembled.bytes, assembled.bytes + assembled.size);
    WebPDataClear(&assembled);
    if (!ok)
        throw std::runtime_error("libwebp refused the animation");
    return remuxed(
        animation,
        [&](WebPMux* mux) { return WebPMuxSetCanvasSize(mux, side, side) == WEBP_MUX_OK; },
        "mux refused the canvas size");
}

std::shared_ptr<tessik::AnimationExtension> animationOf(const WebPPlugin& webp, const Bytes& file) {
    velmar::OptionMap options;
    options.set(velmar::keys::kAnimationFrames, true);
    const auto view = webp.extractor().createExtractor(
        tessik::StreamAccessFactory::fromMemory(file), "WEBP", options);
    return std::dynamic_pointer_cast<tessik::AnimationExtension>(
        view->extension(tessik::kAnimationExtensionId));
}

TEST(WebPAnimationFlood, AFrameBeyondTheBudgetOfDrawnPixelsIsRefused) {
    WebPPlugin webp;
    const Bytes file = floodOfTinyFrames(2000, 8192);
    EXPECT_LT(file.size(), 200000u);
    const auto animation = animationOf(webp, file);
    ASSERT_NE(animation, nullptr);
    ASSERT_EQ(animation->frameCount(), 2000u);
    // 64 frames of 8192 x 8192 are 2^32 pixels: frame 63 is the last one within.
    for (const std::uint64_t frame : {std::uint64_t{1999}, std::uint64_t{64}}) {
        SCOPED_TRACE(frame);
        std::uint8_t pixel[4];
        EXPECT_THROW_EXACT(
            animation->frame(frame)->read({0, 0}, pixel), tessik::Error,
            fmt::format("WebP animation frame {} is not composed: reaching it draws {} frames of "
                        "8192 x 8192 pixels, more than 4294967296 pixels in all",
                        frame, frame + 1));
    }
}

TEST(WebPAnimationFlood, TheBudgetFollowsTheCanvas) {
    WebPPlugin webp;
    // 4096 x 4096 is 2^24 pixels: 256 frames are within, the 257th (frame 256) is not.
    const auto animation = animationOf(webp, floodOfTinyFrames(300, 4096));
    ASSERT_NE(animation, nullptr);
    std::uint8_t pixel[4];
    EXPECT_THROW_EXACT(animation->frame(256)->read({0, 0}, pixel), tessik::Error,
                       "WebP animation frame 256 is not composed: reaching it draws 257 frames of "
                       "4096 x 4096 pixels, more than 4294967296 pixels in all");
    // On a small canvas the same frames are drawn.
    const auto small = animationOf(webp, floodOfTinyFrames(300, 16));
    small->frame(299)->read({0, 0}, pixel);
    EXPECT_EQ(pixel[0], 255);  // frame 299 is red
    EXPECT_EQ(pixel[3], 255);
}

}  // namespace
