// "webp.scaled_size" ("W,H") makes the view the picture as libwebp scales it while decoding,
// as dwebp -resize does (a 0 keeps the aspect ratio), and "webp.crop" ("X,Y,W,H") the
// rectangle libwebp crops first, as dwebp -crop: the shape is libwebp's output size, the whole
// view is libwebp's output, every region is a rectangle of it, strips from the top read it
// too. A crop alone is the rectangle of the picture, exact at any origin. Texts that are no
// sizes or rectangles of the picture are refused at opening; so are animations.
#include <fmt/format.h>
#include <gmock/gmock.h>

#include "ExpectThrow.h"
#include "LibwebpReference.h"
#include "WebPFixtures.h"
#include "WebPSamples.h"
#include "WebPTestSupport.h"
#include "tessik/Error.h"
#include "tessik/StreamAccessFactory.h"
#include "velmar/OptionKeys.h"

using namespace velmar::test;
using tessik::RegionX;

namespace {

// The plugin is loaded once and shared by every test in this file. Each call wraps the given bytes
// in a fresh in-memory stream and opens it as "WEBP".
std::shared_ptr<tessik::ImageView> open(const Bytes& file, const velmar::OptionMap& options) {
    static const WebPPlugin webp;
    return webp.extractor().createExtractor(tessik::StreamAccessFactory::fromMemory(file), "WEBP",
                                            options);
}

// Copies a region's rows out of a tightly packed picture `width` pixels wide. Each row starts at
// ((origin y + row) * width + origin x) * pixelBytes. For example, a 64-wide RGB picture with
// origin (11,7) gives a first row at (7*64+11)*3 = 1377. Nothing checks bounds, so the region must
// lie inside the picture.
Bytes rectangle(const Bytes& full, std::uint64_t width, std::uint64_t pixelBytes,
                const RegionX& region) {
    Bytes out;
    for (std::uint64_t y = 0; y < region.size()[1]; ++y) {
        const auto* row =
            full.data() + ((region.origin()[1] + y) * width + region.origin()[0]) * pixelBytes;
        out.insert(out.end(), row, row + region.size()[0] * pixelBytes);
    }
    return out;
}

// One test case, given twice: as the option texts the plugin parses and as the numbers handed to
// libwebp's decoder for the reference. The two forms must agree.
struct Geometry {
    std::string crop;    // "X,Y,W,H", or "" for none
    std::string scaled;  // "W,H"
    // The crop rectangle. It stays all zero when there is no crop, and libwebp then ignores it
    // because use_cropping is 0.
    int x = 0, y = 0, w = 0, h = 0;
    // A 0 side here is passed to libwebp as is, which keeps the aspect ratio for that side.
    int scaledWidth = 0, scaledHeight = 0;
};

// Keys are set only for non-empty texts. With fancy false the key is left out rather than set to
// false, so the view's default must match the reference's no_fancy_upsampling = 1.
velmar::OptionMap optionsOf(const Geometry& g, bool fancy) {
    velmar::OptionMap options;
    if (!g.crop.empty())
        options.set("webp.crop", g.crop);
    if (!g.scaled.empty())
        options.set("webp.scaled_size", g.scaled);
    if (fancy)
        options.set("webp.fancy_upsampling", true);
    return options;
}

// Down and up, each side given or left to the aspect ratio, with and without a crop at odd
// and even origins.
const Geometry kGeometries[] = {
    {"", "16,0", 0, 0, 0, 0, 16, 0},
    {"", "0,9", 0, 0, 0, 0, 0, 9},
    {"", "7,5", 0, 0, 0, 0, 7, 5},
    {"", "1,1", 0, 0, 0, 0, 1, 1},
    {"", "50,31", 0, 0, 0, 0, 50, 31},
    {"3,5,20,11", "9,0", 3, 5, 20, 11, 9, 0},
    {"4,2,17,9", "0,13", 4, 2, 17, 9, 0, 13},
    {"1,1,1,1", "3,3", 1, 1, 1, 1, 3, 3},
};

class ScaledRead : public ::testing::TestWithParam<std::string> {};

// The parameter is the name of a sample file. Every geometry that fits it is checked, each with
// and without fancy upsampling.
TEST_P(ScaledRead, TheViewIsLibwebpsScaledDecodeAndItsRegionsItsRectangles) {
    const Bytes file = readBytes(sampleWebPFile(GetParam()));
    WebPBitstreamFeatures features;
    ASSERT_EQ(WebPGetFeatures(file.data(), file.size(), &features), VP8_STATUS_OK);
    for (const Geometry& g : kGeometries) {
        // Skips crops that do not fit the sample. For example, "3,5,20,11" needs at least 23 x 16,
        // so the 31 x 13 sample (5+11 = 16 > 13) and the 1 x 1 sample run only their other
        // geometries.
        if (g.x + g.w > features.width || g.y + g.h > features.height)
            continue;
        for (const bool fancy : {false, true}) {
            SCOPED_TRACE(
                fmt::format("crop \"{}\" scaled \"{}\" fancy {}", g.crop, g.scaled, fancy));
            // The reference is libwebp's own decode with the same crop, scaling and upsampling
            // settings. It supplies the expected width, height and pixels.
            const auto want = libwebpDecodeWith(file, features.has_alpha, [&](auto& o) {
                o.use_cropping = g.crop.empty() ? 0 : 1;
                o.crop_left = g.x;
                o.crop_top = g.y;
                o.crop_width = g.w;
                o.crop_height = g.h;
                o.use_scaling = 1;
                o.scaled_width = g.scaledWidth;
                o.scaled_height = g.scaledHeight;
                // The option and libwebp's field have opposite sense: fancy upsampling on means
                // no_fancy_upsampling = 0.
                o.no_fancy_upsampling = fancy ? 0 : 1;
            });
            const auto view = open(file, optionsOf(g, fancy));
            const std::uint64_t w = static_cast<std::uint64_t>(want.width);
            const std::uint64_t h = static_cast<std::uint64_t>(want.height);
            // The expected shape is taken from libwebp's output rather than computed here, so the
            // rounding of a kept aspect ratio is libwebp's.
            ASSERT_EQ(view->shape(), (tessik::VectorX{w, h}));
            EXPECT_TRUE(readAll(*view) == want.pixels) << "the whole view";
            const std::uint64_t px = view->dataType().byteCount();
            // The regions are the last pixel, a lower-right block, and the whole bottom row. For a
            // 7 x 5 output the block is origin (3,1), size 4 x 2. A 1 x 1 output makes the block 1
            // x 0, an empty read.
            for (const RegionX& region :
                 {RegionX({w - 1, h - 1}, {1, 1}), RegionX({w / 2, h / 3}, {w - w / 2, h / 2}),
                  RegionX({0, h - 1}, {w, 1})}) {
                Bytes out(region.elementCount() * px);
                view->readRegion(region, out.data());
                EXPECT_TRUE(out == rectangle(want.pixels, w, px, region))
                    << fmt::format("region {},{} {}x{}", region.origin()[0], region.origin()[1],
                                   region.size()[0], region.size()[1]);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Made, ScaledRead,
                         ::testing::Values("made-lossy-128x128.webp", "made-lossy-alpha-64x48.webp",
                                           "made-lossless-alpha-64x48.webp",
                                           "made-lossy-31x13.webp", "made-lossless-1x1.webp"),
                         fileTestName);
// Without the corpus the value list is empty and this instantiation runs no cases.
INSTANTIATE_TEST_SUITE_P(WebPCorpus, ScaledRead,
                         ::testing::ValuesIn(hasCorpus()
                                                 ? std::vector<std::string>{"lossy_alpha1.webp",
                                                                            "lossless1.webp",
                                                                            "test.webp"}
                                                 : std::vector<std::string>{}),
                         fileTestName);

// The 1024 x 640 picture scaled to width 100 with height 0 keeps the aspect ratio: 640*100/1024 =
// 62.5, which libwebp gives as 63 rows.
TEST(ScaledRead, StripsFromTheTopReadTheScaledPictureOnce) {
    const Bytes file = madeWebPBytes("made-noise-lossy-1024x640.webp");
    const auto want = libwebpDecodeWith(file, false, [](auto& o) {
        o.use_scaling = 1;
        o.scaled_width = 100;
    });
    velmar::OptionMap options;
    options.set("webp.scaled_size", "100,0").set(velmar::keys::kReadTopDown, true);
    const auto view = open(file, options);
    ASSERT_EQ(view->shape(), (tessik::VectorX{100, 63}));
    Bytes strips;
    // Strips are 10 rows of 100 RGB pixels, 300 bytes per row. The last strip, from row 60, holds
    // the 3 rows left.
    for (std::uint64_t y = 0; y < 63; y += 10) {
        Bytes strip(std::min<std::uint64_t>(10, 63 - y) * 300);
        view->readRegion(RegionX({0, y}, {100, strip.size() / 300}), strip.data());
        strips.insert(strips.end(), strip.begin(), strip.end());
    }
    EXPECT_TRUE(strips == want.pixels);
    // A region without pixels reads nothing.
    std::uint8_t untouched = 0xAB;
    // The region is 0 pixels wide, so elementCount is 0 and the byte behind the pointer must stay
    // 0xAB.
    view->readRegion(RegionX({3, 3}, {0, 5}), &untouched);
    EXPECT_EQ(untouched, 0xAB);
}

// Without a scaled size, a crop is the rectangle of the picture as a region read gives it, at
// odd origins and with fancy upsampling too (where libwebp's own crop differs).
TEST(ScaledRead, ACropAloneIsTheRectangleOfThePicture) {
    for (const char* name : {"made-lossy-alpha-64x48.webp", "made-lossless-64x48.webp"}) {
        for (const bool fancy : {false, true}) {
            SCOPED_TRACE(fmt::format("{} fancy {}", name, fancy));
            const Bytes file = madeWebPBytes(name);
            velmar::OptionMap plain;
            if (fancy)
                plain.set("webp.fancy_upsampling", true);
            // The reference is the uncropped view read in full, not libwebp's crop.
            const auto picture = open(file, plain);
            const Bytes full = readAll(*picture);
            const std::uint64_t px = picture->dataType().byteCount();
            velmar::OptionMap options = plain;
            options.set("webp.crop", "11,7,33,21");
            const auto view = open(file, options);
            ASSERT_EQ(view->shape(), (tessik::VectorX{33, 21}));
            EXPECT_TRUE(readAll(*view) == rectangle(full, 64, px, RegionX({11, 7}, {33, 21})));
            Bytes corner(4 * px);
            // The crop's corner at view (31,19) is picture pixel (11+31, 7+19) = (42,26).
            view->readRegion(RegionX({31, 19}, {2, 2}), corner.data());
            EXPECT_TRUE(corner == rectangle(full, 64, px, RegionX({42, 26}, {2, 2})));
        }
    }
}

// Every case targets the 31 x 13 picture. "0,16000" keeps the aspect ratio, giving a width of
// 31*16000/13 ≈ 38154, which is over 16383. "30,0,2,1" reaches column 32. "0,13,1,1" starts one
// row past the bottom. A width at the top of the 64-bit range must be refused like any other crop
// too large.
TEST(ScaledRead, RefusesWhatIsNoSizeOrRectangleOfThePicture) {
    const Bytes file = madeWebPBytes("made-lossy-31x13.webp");
    const struct {
        const char* key;
        const char* value;
        const char* message;
    } cases[] = {
        {"webp.scaled_size", "10",
         "webp.scaled_size must be \"W,H\" (a 0 keeps the aspect ratio), not \"10\""},
        {"webp.scaled_size", "10,x",
         "webp.scaled_size must be \"W,H\" (a 0 keeps the aspect ratio), not \"10,x\""},
        {"webp.scaled_size", "-1,4",
         "webp.scaled_size must be \"W,H\" (a 0 keeps the aspect ratio), not \"-1,4\""},
        {"webp.scaled_size", "0,0",
         "webp.scaled_size must be \"W,H\" (a 0 keeps the aspect ratio), not \"0,0\""},
        {"webp.scaled_size", "16384,1",
         "webp.scaled_size \"16384,1\" has a side over 16383 pixels"},
        {"webp.scaled_size", "0,16000",
         "webp.scaled_size \"0,16000\" makes a picture of 38154 x 16000 pixels, a side over 16383"},
        {"webp.crop", "1,2,3", "webp.crop must be \"X,Y,W,H\", not \"1,2,3\""},
        {"webp.crop", "1,2,3,4,", "webp.crop must be \"X,Y,W,H\", not \"1,2,3,4,\""},
        {"webp.crop", "0,0,0,4", "webp.crop \"0,0,0,4\" is not a rectangle of the 31 x 13 picture"},
        {"webp.crop", "30,0,2,1",
         "webp.crop \"30,0,2,1\" is not a rectangle of the 31 x 13 picture"},
        {"webp.crop", "0,13,1,1",
         "webp.crop \"0,13,1,1\" is not a rectangle of the 31 x 13 picture"},
        {"webp.crop", "0,0,18446744073709551615,1",
         "webp.crop \"0,0,18446744073709551615,1\" is not a rectangle of the 31 x 13 picture"},
    };
    // Each case sets one key alone and expects exactly InvalidArgument with that message at
    // opening.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        velmar::OptionMap options;
        options.set(c.key, c.value);
        EXPECT_THROW_EXACT(open(file, options), tessik::InvalidArgument, c.message);
    }
    velmar::OptionMap animated;
    animated.set("webp.scaled_size", "4,4").set(velmar::keys::kAnimationFrames, true);
    // Scaling is refused for an animation even when the size is valid; the crop shares the same
    // refusal in the message.
    EXPECT_THROW_EXACT(open(madeWebPBytes("made-animated-lossy-24x16.webp"), animated),
                       tessik::Error, "WebP animations have no cropped or scaled read");
}

// A stream cut short fails the scaled read with "webp.require_complete", and leaves the rows
// it did not reach as they were without it.
TEST(ScaledRead, AFileCutShortIsReportedAsAnyRead) {
    const Bytes whole = madeWebPBytes("made-noise-lossy-1024x640.webp");
    const Bytes cut = truncated(whole, whole.size() / 2);
    velmar::OptionMap options;
    options.set("webp.scaled_size", "64,40");
    // 64 * 40 RGB pixels, 7680 bytes, are prefilled with the marker 0xAB so untouched rows can be
    // seen.
    Bytes out(64 * 40 * 3, 0xAB);
    open(cut, options)->readRegion(RegionX({0, 0}, {64, 40}), out.data());
    // Half the file does not reach the last row. Without "webp.require_complete" the read still
    // succeeds and leaves that row's bytes as they were.
    EXPECT_EQ(out.back(), 0xAB) << "the last row is left as it was";
    // The same options gain the key, and the same buffer is read into again.
    options.set("webp.require_complete", true);
    try {
        open(cut, options)->readRegion(RegionX({0, 0}, {64, 40}), out.data());
        ADD_FAILURE() << "a cut file read as complete";
    } catch (const tessik::Error& error) {
        EXPECT_THAT(std::string(error.what()), ::testing::StartsWith("Image data ends early: "));
        // The row count is the scaled output's 40 rows, not the picture's 640.
        EXPECT_THAT(std::string(error.what()), ::testing::EndsWith(" of 40 rows"));
    }
}

}  // namespace
