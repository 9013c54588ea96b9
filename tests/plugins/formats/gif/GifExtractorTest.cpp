// The GIF plugin's frames, as a host reads them through the loader, against giflib's own
// decoding of the same files (record by record) composed as browsers show them: disposal,
// transparency, placement, colour tables, interlacing, timing and loop count, and the plain view.
#include <gtest/gtest.h>

#include "GifTestSupport.h"
#include "tessik/Error.h"
#include "tessik/MetadataPayloads.h"

using namespace velmar::test;

namespace {

// One test picture: a label shown by SCOPED_TRACE when a check fails, and the description that
// makeGif turns into bytes.
struct Case {
    const char* what;
    GifFile file;
};

// Each case stacks several frames so that one decode covers several rules at once. The builders
// nest, so controlled(placedAt(gifImage(...), 3, 4), 0, 2) is an image placed at (3, 4) with
// disposal 0 and colour index 2 transparent. Disposal follows the GIF standard: 0 and 1 leave the
// frame, 2 clears to background, 3 restores what was there before.
std::vector<Case> cases() {
    const auto palette = gifPalette(16);
    return {
        {"frames over one another, one transparent, one past the canvas edge",
         {20,
          16,
          palette,
          0,
          "",
          "",
          {gifImage(20, 16, 16), controlled(placedAt(gifImage(8, 6, 16, 3), 3, 4), 0, 2),
           controlled(placedAt(gifImage(10, 10, 16, 5), 12, 9), 1, 7)}}},
        {"disposal to background clears a frame's rectangle to transparent",
         {12,
          10,
          palette,
          0,
          "",
          "",
          {gifImage(12, 10, 16), controlled(placedAt(gifImage(5, 4, 16, 1), 2, 2), 2),
           controlled(placedAt(gifImage(3, 3, 16, 2), 8, 6), 0, 4)}}},
        {"disposal to previous puts back what a frame covered",
         {12,
          10,
          palette,
          2,
          "",
          "",
          {gifImage(12, 10, 16), controlled(placedAt(gifImage(6, 6, 16, 9), 4, 3), 3),
           controlled(placedAt(gifImage(6, 6, 16, 4), 3, 2), 3, 5),
           controlled(placedAt(gifImage(2, 9, 16, 7), 1, 1), 0, 0)}}},
        {"a first frame disposed to previous, disposals 4 to 7 leave the frame",
         {9,
          9,
          palette,
          1,
          "",
          "",
          {controlled(placedAt(gifImage(4, 4, 16), 1, 1), 3),
           controlled(placedAt(gifImage(5, 5, 16, 3), 3, 3), 5),
           controlled(gifImage(9, 9, 16, 8), 7, 1)}}},
        {"local colour tables and interlaced frames of every height",
         {16,
          17,
          palette,
          0,
          "",
          "",
          {interlacedImage(gifImage(16, 17, 16)),
           interlacedImage(withColours(placedAt(gifImage(7, 1, 4, 1), 1, 1), gifPalette(4, 50))),
           interlacedImage(
               controlled(withColours(placedAt(gifImage(5, 2, 4), 9, 3), gifPalette(4, 9)), 0, 3)),
           interlacedImage(placedAt(gifImage(6, 5, 16, 2), 2, 8)),
           interlacedImage(controlled(placedAt(gifImage(8, 9, 16, 6), 8, 8), 2, 0))}}},
        {"a first frame smaller than the canvas, frames without graphic control",
         {14,
          12,
          palette,
          0,
          "",
          "",
          {placedAt(gifImage(6, 5, 16), 4, 4),
           withoutControl(placedAt(gifImage(3, 3, 16, 1), 0, 0)),
           withoutControl(gifImage(14, 12, 16, 2))}}},
        {"no global colour table: each frame its own",
         {10,
          6,
          {},
          0,
          "",
          "",
          {withColours(gifImage(10, 6, 8), gifPalette(8, 3)),
           controlled(withColours(placedAt(gifImage(4, 4, 2), 2, 1), gifPalette(2, 70)), 0, 1)}}},
    };
}

// Reads every frame through the plugin and compares it with giflib's frames, composed as browsers
// show them.
void expectFramesOfGiflib(const GifBytes& file) {
    const GiflibFrames expected = giflibFrames(file);
    const auto view = openGif(file, withFrames());
    // Checks the canvas size against giflib's logical screen before any pixel is compared.
    ASSERT_EQ(view->shape(), (tessik::VectorX{expected.width, expected.height}));
    const auto animation = animationOf(*view);
    ASSERT_NE(animation, nullptr);
    // ASSERT rather than EXPECT, because the loop below indexes expected.frames by the animation's
    // frame numbers.
    ASSERT_EQ(animation->frameCount(), expected.frames.size());
    EXPECT_EQ(animation->loopCount(), expected.loopCount);
    for (std::size_t i = 0; i < expected.frames.size(); ++i) {
        SCOPED_TRACE(i);
        const auto frame = animation->frame(i);
        // Animation frames are always four channels, even when the first frame is opaque and the
        // plain view gives three.
        EXPECT_EQ(frame->dataType(), tessik::DataType(tessik::DataTypeId::UINT8X4));
        // Whole composed canvases are compared, so a disposal error anywhere in earlier frames
        // shows up here.
        EXPECT_EQ(pixelsOf(*frame), expected.frames[i]);
        EXPECT_EQ(animation->frameDuration(i), expected.durations[i]);
    }
}

// Every case from cases() is run through the giflib comparison.
TEST(GifFrames, EqualGiflibsOwnDecodingComposedAsShown) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.what);
        expectFramesOfGiflib(makeGif(c.file));
    }
}

// The w x h pixels at (x, y) of an RGBA canvas `width` wide.
GifBytes regionOf(const GifBytes& rgba, std::size_t width, std::size_t x, std::size_t y,
                  std::size_t w, std::size_t h) {
    // Precondition: the region lies inside the canvas, or the iterators run past `rgba`. Example:
    // width 12, x 2, row 1 starts at byte (1 * 12 + 2) * 4 = 56.
    GifBytes part;
    for (std::size_t row = y; row < y + h; ++row) {
        const auto start = rgba.begin() + static_cast<long>((row * width + x) * 4);
        part.insert(part.end(), start, start + static_cast<long>(w * 4));
    }
    return part;
}

// Going back to an earlier frame draws the animation again from its first frame.
TEST(GifFrames, ReadInAnyOrderGiveTheSamePictures) {
    // Case 2 is the disposal-to-previous case. Its 7 x 6 region at (2, 1) overlaps each of its
    // placed frames, so a wrong restore changes the compared bytes.
    const GifBytes file = makeGif(cases()[2].file);
    const GiflibFrames expected = giflibFrames(file);
    const auto animation = animationOf(*openGif(file, withFrames()));
    // Backward jumps, repeats and a return to frame 0 after frame 3 make each read depend on the
    // plugin recomposing from the start, not on the last frame it drew.
    for (const std::size_t i : {3u, 1u, 1u, 0u, 2u, 3u, 0u}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(pixelsOf(*animation->frame(i), 2, 1, 7, 6),
                  regionOf(expected.frames[i], expected.width, 2, 1, 7, 6));
    }
}

// Delays as browsers (and gif2webp) show them; loop counts as plays: once without NETSCAPE2.0,
// forever for 0, once more than the repeats stored.
TEST(GifFrames, GiveTheTimingBrowsersShow) {
    // `loops` is the stored repeat count (nullopt writes no NETSCAPE2.0 block) and `delay` is in
    // hundredths of a second. The expected duration is in milliseconds: delays 0 and 1 become 100,
    // otherwise delay * 10 (7 gives 70). Repeats become plays: 5 gives 6, 0 gives 0 for forever,
    // and 65534 and 65535 both give 65535.
    const struct {
        std::optional<std::uint16_t> loops;
        std::uint16_t delay;
        std::uint32_t loopCount, duration;
    } timings[] = {
        {std::nullopt, 0, 1, 100},
        {0, 1, 0, 100},
        {1, 2, 2, 20},
        {5, 7, 6, 70},
        {65534, 100, 65535, 1000},
        {65535, 65535, 65535, 655350},
    };
    const auto palette = gifPalette(4);
    for (const auto& t : timings) {
        SCOPED_TRACE(t.delay);
        // `loops` is set after construction so that nullopt can be given per row.
        GifFile gif{4, 4, palette, 0, "", "", {}};
        gif.loops = t.loops;
        // Both frames get the same delay, with no transparent index (-1), so either frame's
        // duration can be checked against the same row.
        gif.images = {controlled(gifImage(4, 4, 4), 0, -1, t.delay),
                      controlled(gifImage(4, 4, 4, 1), 0, -1, t.delay)};
        const auto animation = animationOf(*openGif(makeGif(gif), withFrames()));
        EXPECT_EQ(animation->loopCount(), t.loopCount);
        EXPECT_EQ(animation->frameDuration(0), t.duration);
        EXPECT_EQ(animation->frameDuration(1), t.duration);
    }
}

// Reads the plain view, which is the first frame as giflib composes it.
TEST(GifView, ReadsTheFirstFrameAsShown) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.what);
        const GifBytes file = makeGif(c.file);
        const GifBytes first = giflibFrames(file).frames.front();
        // The result must not depend on whether frames were asked for.
        for (const auto& options : {velmar::OptionMap(), withFrames()}) {
            const auto view = openGif(file, options);
            const GifImage& image = c.file.images.front();
            // Colour when the first frame covers the canvas with colours.
            const bool opaque = image.left == 0 && image.top == 0 && image.width == c.file.width &&
                                image.height == c.file.height && image.transparent < 0;
            ASSERT_EQ(view->dataType().elementCount(), opaque ? 3u : 4u);
            EXPECT_EQ(view->properties()->imageInfo().hasAlpha(), !opaque);
            EXPECT_EQ(view->properties()->imageInfo().interpretation(),
                      tessik::ImageInterpretation::RGB);
            EXPECT_EQ(pixelsOf(*view), opaque ? rgbOf(first) : first);
            // A region is the same part of the whole.
            const GifBytes whole = pixelsOf(*view);
            // Bytes per pixel: 3 or 4, following the data type checked above.
            const std::uint32_t pixel = view->dataType().byteCount();
            // The 3 x 2 region at (1, 2) fits the smallest canvas here (9 x 9). Row y of it starts
            // at ((2 + y) * width + 1) * pixel in the whole; for width 20 and RGBA, y 0 starts at
            // byte 164.
            const GifBytes part = pixelsOf(*view, 1, 2, 3, 2);
            for (std::size_t y = 0; y < 2; ++y) {
                const auto row =
                    whole.begin() + static_cast<long>(((2 + y) * c.file.width + 1) * pixel);
                EXPECT_TRUE(std::equal(row, row + 3 * pixel,
                                       part.begin() + static_cast<long>(y * 3 * pixel)));
            }
        }
    }
}

// Without withFrames() the extension lookup throws instead of returning null, and a single-image
// file throws even with it.
TEST(GifView, OffersFramesOnlyWhenAskedAndOnlyForAnAnimation) {
    const GifBytes animated = makeGif(cases()[0].file);
    EXPECT_THROW(openGif(animated)->extension(tessik::kAnimationExtensionId), tessik::Error);
    EXPECT_NE(animationOf(*openGif(animated, withFrames())), nullptr);
    const GifBytes still = makeGif({6, 5, gifPalette(4), 0, "", "", {gifImage(6, 5, 4)}});
    EXPECT_THROW(openGif(still, withFrames())->extension(tessik::kAnimationExtensionId),
                 tessik::Error);
    const auto frame = animationOf(*openGif(animated, withFrames()));
    // Case 0 has three frames, so index 3 is one past the end.
    EXPECT_THROW(frame->frame(3), tessik::InvalidArgument);
    EXPECT_THROW(frame->frameDuration(3), tessik::InvalidArgument);
}

// gif2webp's rule for a logical screen without pixels: the first image's size and place.
TEST(GifView, ALogicalScreenWithoutPixelsTakesTheFirstImage) {
    // A 0 x 0 logical screen takes the first image's 7 x 5, even though that image sits at (3, 2).
    const GifBytes file =
        makeGif({0,
                 0,
                 gifPalette(8),
                 0,
                 "",
                 "",
                 {placedAt(gifImage(7, 5, 8), 3, 2), placedAt(gifImage(4, 4, 8, 1), 1, 1)}});
    const auto view = openGif(file, withFrames());
    EXPECT_EQ(view->shape(), (tessik::VectorX{7, 5}));
    // The giflib reference must report the same 7 x 5 screen, since expectFramesOfGiflib asserts
    // the shape against it.
    expectFramesOfGiflib(file);
}

TEST(GifMetadata, CarriesTheIccProfileAndXmpOfItsApplicationExtensions) {
    GifFile gif{5, 4, gifPalette(4), 0, "", "", {gifImage(5, 4, 4)}};
    // Both payloads are longer than one 255-byte GIF sub-block, so reassembling across sub-blocks
    // is exercised.
    gif.icc = std::string(700, '\x11') + "profile end";
    gif.xmp = "<x:xmpmeta xmlns:x='adobe:ns:meta/'>" + std::string(600, 'x') + "</x:xmpmeta>";
    const GifBytes file = makeGif(gif);
    const auto plain = openGif(file);
    ASSERT_EQ(plain->metadata()->childCount(), 2u);
    EXPECT_EQ(plain->metadata()->children()[0]->name(), "ICCP");
    EXPECT_EQ(plain->metadata()->children()[1]->name(), "XMP");
    // Without the payload key, nodes are listed by name only and carry no value.
    for (const auto& node : plain->metadata()->children())
        EXPECT_EQ(node->value(), nullptr);
    velmar::OptionMap payloads;
    payloads.set(velmar::keys::kMetadataPayloads, true);
    const auto blocks = tessik::MetadataPayloads::of(openGif(file, payloads)->metadata().get());
    EXPECT_EQ(blocks.icc, gif.icc);
    EXPECT_EQ(blocks.xmp, gif.xmp);
    EXPECT_EQ(blocks.exif, std::nullopt);
    // The picture is read as without them.
    EXPECT_EQ(pixelsOf(*openGif(file, payloads)), rgbOf(giflibFrames(file).frames[0]));
}

}  // namespace
