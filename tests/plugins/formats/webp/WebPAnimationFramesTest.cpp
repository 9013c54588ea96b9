// With "animation.frames", an animated file offers its frames as shown: each the canvas once
// the frame is drawn, blended and disposed of as the file says, exactly as libwebp's own
// animation decoder draws it, with the durations and loop count the file gives. The view itself
// is RGBA and shows the first frame. Without the key an animated file reads as it always did;
// a still file offers no animation.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <webp/demux.h>
#include <webp/mux.h>

#include "ExpectThrow.h"
#include "MeasuredStream.h"
#include "WebPFixtures.h"
#include "WebPTestSupport.h"
#include "tessik/AnimationExtension.h"
#include "tessik/Error.h"
#include "tessik/StreamAccessFactory.h"
#include "velmar/OptionKeys.h"

using namespace velmar::test;
using tessik::RegionX;

namespace {

velmar::OptionMap withFrames() {
    velmar::OptionMap options;
    options.set(velmar::keys::kAnimationFrames, true);
    return options;
}

// The options default to asking for animation frames; callers pass other options to test the plain
// path.
std::shared_ptr<tessik::ImageView> open(const WebPPlugin& webp, const Bytes& file,
                                        const velmar::OptionMap& options = withFrames()) {
    return webp.extractor().createExtractor(tessik::StreamAccessFactory::fromMemory(file), "WEBP",
                                            options);
}

// A missing extension is recorded as a test failure and returned as null.
std::shared_ptr<tessik::AnimationExtension> animationOf(const tessik::ImageView& view) {
    auto animation = std::dynamic_pointer_cast<tessik::AnimationExtension>(
        view.extension(tessik::kAnimationExtensionId));
    EXPECT_NE(animation, nullptr);
    return animation;
}

// What libwebp's animation decoder draws, run directly.
struct DrawnAnimation {
    std::uint64_t width = 0, height = 0;
    std::uint32_t loopCount = 0;
    std::vector<Bytes> frames;
    std::vector<std::uint32_t> durations;
};

// Runs libwebp's own animation decoder in RGBA mode over the whole file; the result is what the
// plugin's frames are compared against.
DrawnAnimation libwebpDraws(const Bytes& file) {
    WebPAnimDecoderOptions options;
    EXPECT_TRUE(WebPAnimDecoderOptionsInit(&options));
    options.color_mode = MODE_RGBA;
    const WebPData data = {file.data(), file.size()};
    WebPAnimDecoder* decoder = WebPAnimDecoderNew(&data, &options);
    EXPECT_NE(decoder, nullptr);
    WebPAnimInfo info;
    EXPECT_TRUE(WebPAnimDecoderGetInfo(decoder, &info));
    // The canvas size and loop count come from the decoder's animation info, and the frame and
    // duration lists start empty.
    DrawnAnimation drawn{info.canvas_width, info.canvas_height, info.loop_count, {}, {}};
    // The decoder reports each frame's end time; the difference from the previous one gives its
    // duration. For example, durations of 30, 50, 70 and 90 give times 30, 80, 150 and 240, and
    // the differences recover 30, 50, 70 and 90.
    int previous = 0;
    while (WebPAnimDecoderHasMoreFrames(decoder)) {
        std::uint8_t* canvas = nullptr;
        int timestamp = 0;
        EXPECT_TRUE(WebPAnimDecoderGetNext(decoder, &canvas, &timestamp));
        // The decoder owns the canvas and draws the next frame into it, so each frame is copied at
        // once: width × height × 4 bytes.
        drawn.frames.emplace_back(canvas, canvas + drawn.width * drawn.height * 4);
        drawn.durations.push_back(static_cast<std::uint32_t>(timestamp - previous));
        previous = timestamp;
    }
    WebPAnimDecoderDelete(decoder);
    return drawn;
}

Bytes readRegion(tessik::ImageView& view, const RegionX& region) {
    // The buffer holds one element for each pixel of the region; a 5 × 7 region of UINT8X4 takes
    // 35 × 4 = 140 bytes.
    Bytes out(region.elementCount() * view.dataType().byteCount());
    view.readRegion(region, out.data());
    return out;
}

Bytes cropRgba(const Bytes& canvas, std::uint64_t width, const RegionX& region) {
    Bytes out;
    for (std::uint64_t y = 0; y < region.size()[1]; ++y) {
        // Row y of the region starts at ((origin y + y) × width + origin x) × 4 in the canvas; for
        // origin {3, 1} on a 20-wide canvas, the first row starts at byte (1 × 20 + 3) × 4 = 92.
        const auto* row =
            canvas.data() + ((region.origin()[1] + y) * width + region.origin()[0]) * 4;
        out.insert(out.end(), row, row + region.size()[0] * 4);
    }
    return out;
}

// Frames placed on a 16 x 12 canvas by the mux: an opaque background, a translucent frame
// blended over it and disposed of to the background, then one drawn without blending.
Bytes blendedAndDisposed() {
    const Bytes background = makeWebP(16, 12);
    const Bytes translucent = makeWebP(8, 6, {.lossless = true, .alpha = true});
    const Bytes patch = makeWebP(6, 4, {.lossless = true, .alpha = true});
    struct Frame {
        const Bytes* bitstream;
        // The offsets 0, 2, 6 and 8 are even, because the container stores frame offsets halved;
        // the last frame, 8 × 6 at (8, 6), reaches exactly to the canvas's 16 × 12 edge.
        int x, y, duration;
        WebPMuxAnimDispose dispose;
        WebPMuxAnimBlend blend;
    } frames[] = {
        {&background, 0, 0, 30, WEBP_MUX_DISPOSE_NONE, WEBP_MUX_NO_BLEND},
        {&translucent, 2, 2, 50, WEBP_MUX_DISPOSE_BACKGROUND, WEBP_MUX_BLEND},
        {&patch, 6, 4, 70, WEBP_MUX_DISPOSE_NONE, WEBP_MUX_NO_BLEND},
        {&translucent, 8, 6, 90, WEBP_MUX_DISPOSE_NONE, WEBP_MUX_BLEND},
    };
    WebPMux* mux = WebPMuxNew();
    bool ok = WebPMuxSetCanvasSize(mux, 16, 12) == WEBP_MUX_OK;
    for (const auto& frame : frames) {
        WebPMuxFrameInfo info{};
        info.bitstream = {frame.bitstream->data(), frame.bitstream->size()};
        info.x_offset = frame.x;
        info.y_offset = frame.y;
        info.duration = frame.duration;
        info.id = WEBP_CHUNK_ANMF;
        info.dispose_method = frame.dispose;
        info.blend_method = frame.blend;
        // The last argument asks the mux to copy the bitstream. After the first failure, ok stays
        // false and no more frames are pushed.
        ok = ok && WebPMuxPushFrame(mux, &info, 1) == WEBP_MUX_OK;
    }
    // Sets the background colour and a loop count of 2, which the tests compare with the plugin's
    // loopCount.
    const WebPMuxAnimParams params = {0x80FFFFFF, 2};
    ok = ok && WebPMuxSetAnimationParams(mux, &params) == WEBP_MUX_OK;
    WebPData assembled = {nullptr, 0};
    ok = ok && WebPMuxAssemble(mux, &assembled) == WEBP_MUX_OK;
    WebPMuxDelete(mux);
    // The assembled bytes are copied out before WebPDataClear frees them; on failure the result is
    // empty, and the test only records the failure.
    Bytes out(assembled.bytes, assembled.bytes + assembled.size);
    WebPDataClear(&assembled);
    EXPECT_TRUE(ok);
    return out;
}

// The animations the tests run over: made ones, and the corpus's animated files if any.
std::vector<std::pair<std::string, Bytes>> animations() {
    // The generated files have width, height and frame count as their first three arguments, as
    // the shape and frame-count checks below show.
    std::vector<std::pair<std::string, Bytes>> files = {
        {"lossless", makeAnimatedWebP(20, 10, 3)},
        {"lossy", makeAnimatedWebP(24, 16, 4, 120, false)},
        {"blended and disposed", blendedAndDisposed()},
    };
    for (const auto& name : corpusWebPFiles()) {
        Bytes file = readBytes(corpusFile(name));
        WebPBitstreamFeatures features;
        // Only corpus files that libwebp reports as animated are added; still files and files it
        // cannot parse are skipped.
        if (WebPGetFeatures(file.data(), file.size(), &features) == VP8_STATUS_OK &&
            features.has_animation) {
            files.emplace_back(name, std::move(file));
        }
    }
    return files;
}

TEST(WebPAnimationFrames, AreWhatLibwebpsAnimationDecoderDraws) {
    WebPPlugin webp;
    for (const auto& [name, file] : animations()) {
        SCOPED_TRACE(name);
        const DrawnAnimation drawn = libwebpDraws(file);
        const auto view = open(webp, file);
        const auto animation = animationOf(*view);
        ASSERT_EQ(animation->frameCount(), drawn.frames.size());
        EXPECT_EQ(animation->loopCount(), drawn.loopCount);
        // The region starts at (1, 3) and leaves one column and two rows at each far edge; on a 20
        // × 10 canvas it is 18 × 5 pixels. It checks reads that begin away from the origin.
        const RegionX part({1, 3}, {drawn.width - 2, drawn.height - 5});
        for (std::uint64_t i = 0; i < drawn.frames.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(animation->frameDuration(i), drawn.durations[i]);
            const auto frame = animation->frame(i);
            EXPECT_EQ(frame->shape(), (tessik::VectorX{drawn.width, drawn.height}));
            EXPECT_EQ(frame->dataType(), tessik::DataType(tessik::DataTypeId::UINT8X4));
            EXPECT_TRUE(frame->properties()->imageInfo().hasAlpha());
            EXPECT_EQ(readRegion(*frame, RegionX::createFullRegion(frame->shape())),
                      drawn.frames[i]);
            EXPECT_EQ(readRegion(*frame, part), cropRgba(drawn.frames[i], drawn.width, part));
        }
    }
}

TEST(WebPAnimationFrames, ReadInAnyOrderGiveTheSameFrames) {
    WebPPlugin webp;
    const Bytes file = blendedAndDisposed();
    const DrawnAnimation drawn = libwebpDraws(file);
    const auto view = open(webp, file);
    const auto animation = animationOf(*view);
    const auto full = RegionX::createFullRegion(view->shape());
    // The order repeats frames and steps backward as well as forward, so a frame reached after a
    // later one must come out the same as one reached in sequence.
    for (const std::uint64_t i : {3u, 0u, 2u, 2u, 1u, 3u, 1u, 0u}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(readRegion(*animation->frame(i), full), drawn.frames[i]);
        // The view shows the first frame, whatever was read before.
        EXPECT_EQ(readRegion(*view, full), drawn.frames[0]);
    }
}

TEST(WebPAnimationFrames, TheViewIsRgbaAndShowsTheFirstFrame) {
    WebPPlugin webp;
    const Bytes file = makeAnimatedWebP(20, 10, 3);
    const auto view = open(webp, file);
    EXPECT_EQ(view->shape(), (tessik::VectorX{20, 10}));
    EXPECT_EQ(view->dataType(), tessik::DataType(tessik::DataTypeId::UINT8X4));
    const auto& info = view->properties()->imageInfo();
    EXPECT_TRUE(info.hasAlpha());
    EXPECT_EQ(info.interpretation(), tessik::ImageInterpretation::RGB);
    const Bytes first = libwebpDraws(file).frames[0];
    EXPECT_EQ(readRegion(*view, RegionX::createFullRegion(view->shape())), first);
    const RegionX part({3, 1}, {5, 7});
    EXPECT_EQ(readRegion(*view, part), cropRgba(first, 20, part));
    std::uint8_t pixel[4];
    // The bottom-right pixel (19, 9) is the last four bytes of the drawn canvas.
    view->read({19, 9}, pixel);
    EXPECT_TRUE(std::equal(pixel, pixel + 4, first.end() - 4));
    // A width of 21 passes the 20-pixel image by one column.
    EXPECT_THROW_EXACT(view->readRegion(RegionX({0, 0}, {21, 1}), pixel), tessik::InvalidArgument,
                       "Required region out of image bounds");
}

TEST(WebPAnimationFrames, WithoutTheKeyAnAnimationReadsAsItAlwaysDid) {
    WebPPlugin webp;
    velmar::OptionMap off;
    off.set(velmar::keys::kAnimationFrames, false);
    // Both the absent key and an explicit false take the plain path.
    for (const auto& options : {velmar::OptionMap(), off}) {
        const auto view = open(webp, makeAnimatedWebP(20, 10, 3), options);
        // The plain path shows the file as three channels, not the RGBA of the frames path.
        EXPECT_EQ(view->dataType(), tessik::DataType(tessik::DataTypeId::UINT8X3));
        EXPECT_THROW_EXACT(view->extension(tessik::kAnimationExtensionId), tessik::Error,
                           "Extension 101 not found");
        Bytes out(20 * 10 * 3);
        // On the plain path, reading the animated file fails with this decoding error, which is
        // what the test's name calls reading as it always did.
        EXPECT_THROW_EXACT(view->readRegion(RegionX::createFullRegion(view->shape()), out.data()),
                           tessik::Error, "Error occured during WEBP decoding");
    }
}

TEST(WebPAnimationFrames, AStillFileWithTheKeyHasNoAnimation) {
    WebPPlugin webp;
    const Bytes file = makeWebP(12, 8);
    const auto view = open(webp, file);
    EXPECT_THROW_EXACT(view->extension(tessik::kAnimationExtensionId), tessik::Error,
                       "Extension 101 not found");
    EXPECT_EQ(view->dataType(), tessik::DataType(tessik::DataTypeId::UINT8X3));
    // The still file is decoded as it is without the key.
    EXPECT_EQ(readAll(*view), libwebpDecode(file, false));
}

TEST(WebPAnimationFrames, FramesPastTheLastAreRefused) {
    WebPPlugin webp;
    const auto animation = animationOf(*open(webp, makeAnimatedWebP(8, 8, 3)));
    // Three frames are numbered 0 to 2, so 3 is the first index refused, by both frame and
    // frameDuration.
    const std::string text = "Frame 3 out of range: the animation has 3 frames";
    EXPECT_THROW_EXACT(animation->frame(3), tessik::InvalidArgument, text);
    EXPECT_THROW_EXACT(animation->frameDuration(3), tessik::InvalidArgument, text);
    const auto frame = animation->frame(2);
    std::uint8_t pixel[4];
    // On an 8-pixel-wide frame, x = 8 is one column past the edge.
    EXPECT_THROW_EXACT(frame->read({8, 0}, pixel), tessik::InvalidArgument,
                       "Required region out of image bounds");
}

TEST(WebPAnimationFrames, AFileCutShortOrDamagedFailsWhenAFrameIsRead) {
    WebPPlugin webp;
    const Bytes whole = makeAnimatedWebP(20, 10, 3);
    Bytes damaged = whole;
    // XOR with 0xFF flips every bit of one byte near the end of the file.
    damaged[damaged.size() - 30] ^= 0xFF;  // inside the last frame's image data
    const struct {
        const char* what;
        Bytes file;
        const char* message;
    } cases[] = {
        {"cut in its last frame", truncated(whole, whole.size() - 10),
         "WebP animation data ends early"},
        {"damaged in its last frame", damaged, "WebP animation frame 2 cannot be decoded"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto view = open(webp, c.file);
        const auto animation = animationOf(*view);
        // Opening and counting frames does not decode frame data, so both files still report 3
        // frames; the fault shows only when frame 2 is read.
        EXPECT_EQ(animation->frameCount(), 3u);
        Bytes out(20 * 10 * 4);
        EXPECT_THROW_EXACT(
            animation->frame(2)->readRegion(RegionX::createFullRegion(view->shape()), out.data()),
            tessik::Error, c.message);
    }
}

TEST(WebPAnimationFrames, ACanvasOverSixtyFourMegapixelsIsRefusedBeforeItIsMade) {
    WebPPlugin webp;
    // 8194 × 8194 is 67,141,636 pixels, just over the limit of 8192 × 8192 = 67,108,864, so the
    // read is refused before a canvas is allocated.
    const auto view = open(webp, animationOnACanvas(8194));
    std::uint8_t pixel[4];
    EXPECT_THROW_EXACT(view->read({0, 0}, pixel), tessik::Error,
                       "WebP animation canvas of 8194 x 8194 pixels is too large to decode (at "
                       "most 67108864 pixels)");
}

TEST(WebPAnimationFrames, TheFileIsReadOnceForEveryFrame) {
    WebPPlugin webp;
    const Bytes file = makeAnimatedWebP(20, 10, 4);
    const auto stream = std::make_shared<MeasuredStream>(file);
    const auto view = webp.extractor().createExtractor(stream, "WEBP", withFrames());
    // Bytes read while opening are counted separately, so the assertion measures only what reading
    // the frames costs.
    const std::uint64_t opening = stream->bytesRead;
    const auto animation = animationOf(*view);
    const auto full = RegionX::createFullRegion(view->shape());
    for (const std::uint64_t i : {0u, 1u, 2u, 3u, 3u, 1u, 0u})
        readRegion(*animation->frame(i), full);
    readRegion(*view, full);
    // Seven frame reads, including repeats and backward steps, plus one read of the view together
    // add exactly one file's length to what opening read.
    EXPECT_EQ(stream->bytesRead, opening + file.size());
}

}  // namespace
