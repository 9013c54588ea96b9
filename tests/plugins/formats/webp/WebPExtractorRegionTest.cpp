// Any rectangle reads as the matching part of the full image, whatever the parity of its
// origin and however far down it starts, on every made file (and every corpus file where the
// corpus is present) and on a made file whose alpha libwebp's own cropped decode gets wrong;
// rectangles outside the image are refused before the stream is touched.
#include <fmt/format.h>

#include "CountingStream.h"
#include "ExpectThrow.h"
#include "RiffChunks.h"
#include "WebPFixtures.h"
#include "WebPSamples.h"
#include "WebPTestSupport.h"
#include "tessik/Error.h"
#include "tessik/MemoryStreamAccess.h"
#include "tessik/StreamAccessFactory.h"

using namespace velmar::test;
using tessik::RegionX;

namespace {

std::vector<std::uint8_t> crop(const std::vector<std::uint8_t>& full, std::uint64_t width,
                               std::uint64_t pixelBytes, const RegionX& region) {
    std::vector<std::uint8_t> out;
    for (std::uint64_t y = 0; y < region.size()[1]; ++y) {
        const auto* row =
            full.data() + ((region.origin()[1] + y) * width + region.origin()[0]) * pixelBytes;
        out.insert(out.end(), row, row + region.size()[0] * pixelBytes);
    }
    return out;
}

// The regions of the exactness table that fit a w × h image: each corner pixel; the first
// and last rows and columns; rows and columns inside; for each of the four origin parities a
// region to the far edges, a small one in the middle, one a few rows down, one at the bottom
// right corner and a larger block inside. Regions that start two or more rows down matter
// most: that is where libwebp's own cropped decode can go wrong.
std::vector<RegionX> exactnessTable(std::uint64_t width, std::uint64_t height) {
    const auto w = static_cast<std::int64_t>(width), h = static_cast<std::int64_t>(height);
    std::vector<RegionX> table;
    const auto add = [&](std::int64_t x, std::int64_t y, std::int64_t cw, std::int64_t ch) {
        if (x >= 0 && y >= 0 && cw > 0 && ch > 0 && x + cw <= w && y + ch <= h) {
            table.emplace_back(tessik::VectorX{std::uint64_t(x), std::uint64_t(y)},
                               tessik::VectorX{std::uint64_t(cw), std::uint64_t(ch)});
        }
    };
    add(0, 0, 1, 1);
    add(w - 1, 0, 1, 1);
    add(0, h - 1, 1, 1);
    add(w - 1, h - 1, 1, 1);  // each corner
    add(0, 0, w, 1);
    add(0, h - 1, w, 1);
    add(0, 3, w, 2);  // rows
    add(0, 0, 1, h);
    add(w - 1, 0, 1, h);
    add(5, 0, 3, h);  // columns
    add(3, 5, w - 3, h - 5);
    add(w / 2 + 1, h / 2, w / 4, h / 3);
    for (std::int64_t py : {0, 1}) {
        for (std::int64_t px : {0, 1}) {
            add(px, py, w - px, h - py);                        // to the far edges
            add(w / 4 * 2 + px, h / 4 * 2 + py, 3, 2);          // in the middle
            add(2 + px, 2 + py, 2, 3);                          // a few rows down
            add(w - 4 + px, h - 4 + py, 4 - px, 4 - py);        // at the bottom right
            add(w / 8 * 2 + px, h / 6 * 2 + py, w / 3, h / 4);  // a block inside
        }
    }
    return table;
}

// Where the region read differs from the same part of the full image: its first differing
// pixel, or "" when they are equal.
std::string firstDifference(const std::vector<std::uint8_t>& got,
                            const std::vector<std::uint8_t>& want, std::uint64_t regionWidth,
                            std::uint64_t pixelBytes) {
    if (got.size() != want.size())
        return fmt::format("{} bytes instead of {}", got.size(), want.size());
    if (got == want)
        return "";
    for (std::size_t i = 0; i < got.size(); ++i) {
        if (got[i] != want[i]) {
            const std::uint64_t pixel = i / pixelBytes;
            return fmt::format("pixel ({}, {}) of the region, sample {}: {} instead of {}",
                               pixel % regionWidth, pixel / regionWidth, i % pixelBytes, got[i],
                               want[i]);
        }
    }
    return "";
}

// Every region of the table read from `view` equals the matching part of its full image.
void expectEveryRegionExact(tessik::ImageView& view) {
    const std::uint64_t w = view.shape()[0], h = view.shape()[1];
    const std::uint64_t pixelBytes = view.dataType().byteCount();
    const auto full = readAll(view);
    for (const auto& region : exactnessTable(w, h)) {
        SCOPED_TRACE(fmt::format("origin ({}, {}) size ({}, {})", region.origin()[0],
                                 region.origin()[1], region.size()[0], region.size()[1]));
        std::vector<std::uint8_t> out(region.elementCount() * pixelBytes, 0xCD);
        view.readRegion(region, out.data());
        EXPECT_EQ(
            firstDifference(out, crop(full, w, pixelBytes, region), region.size()[0], pixelBytes),
            "");
    }
    std::vector<std::uint8_t> pixel(pixelBytes);
    view.read({w - 1, h - 1}, pixel.data());
    EXPECT_EQ(pixel, crop(full, w, pixelBytes, RegionX({w - 1, h - 1}, {1, 1})));
    EXPECT_EQ(firstDifference(readAll(view), full, w, pixelBytes), "")
        << "a second read gives the same bytes";
}

class RegionRead : public ::testing::TestWithParam<std::string> {};

TEST_P(RegionRead, EveryRegionEqualsTheMatchingPartOfTheFullImage) {
    WebPPlugin webp;
    auto view = webp.open(sampleWebPFile(GetParam()));
    expectEveryRegionExact(*view);
}

INSTANTIATE_TEST_SUITE_P(Made, RegionRead, ::testing::ValuesIn(madeStillWebPNames()), fileTestName);
INSTANTIATE_TEST_SUITE_P(WebPCorpus, RegionRead, ::testing::ValuesIn(corpusWebPFiles()),
                         fileTestName);

// A lossy picture whose alpha libwebp codes losslessly with the horizontal filter (header
// byte 0x05: compression 1, filter 1), which its own cropped decode gets wrong below the
// top rows: alpha that changes from row to row is best predicted along the row.
std::vector<std::uint8_t> horizontallyFilteredAlpha(int w, int h) {
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * w + x) * 4];
            p[0] = static_cast<std::uint8_t>(x * 4);
            p[1] = static_cast<std::uint8_t>(y * 8);
            p[2] = static_cast<std::uint8_t>((x + y) * 2);
            p[3] = static_cast<std::uint8_t>(y * 37);
        }
    }
    EncodeSettings settings;
    settings.lossless = false;
    settings.alpha = true;
    settings.alphaFilter = 2;  // the encoder picks the filter that codes smallest
    return encodeWebP(rgba, w, h, settings);
}

TEST(RegionRead, HorizontallyFilteredLosslessAlphaIsExactInEveryRegion) {
    const auto file = horizontallyFilteredAlpha(64, 32);
    std::uint8_t alphaHeader = 0;
    for (const auto& chunk : riffChunks(file)) {
        if (chunk.fourcc == "ALPH")
            alphaHeader = chunk.payload.at(0);
    }
    ASSERT_EQ(alphaHeader, 0x05) << "the fixture must have lossless-coded, horizontally "
                                    "filtered alpha";
    WebPPlugin webp;
    auto view = webp.extractor().createExtractor(tessik::StreamAccessFactory::fromMemory(file),
                                                 "WEBP", velmar::OptionMap());
    expectEveryRegionExact(*view);
}

TEST(RegionRead, RefusesRegionsOutsideTheImageBeforeTouchingTheStream) {
    WebPPlugin webp;
    auto stream =
        std::make_shared<velmar::test::CountingStream>(madeWebPBytes("made-lossy-31x13.webp"));
    auto view = webp.extractor().createExtractor(stream, "WEBP", velmar::OptionMap());
    const RegionX refused[] = {
        RegionX({1, 0}, {31, 1}),       // one past the right edge
        RegionX({0, 1}, {1, 13}),       // one past the bottom edge
        RegionX({31, 0}, {1, 1}),       // origin on the right edge
        RegionX({0, 13}, {1, 1}),       // origin on the bottom edge
        RegionX({0}, {1}),              // one axis
        RegionX({0, 0, 0}, {1, 1, 1}),  // three axes
    };
    std::uint8_t sink[31 * 13 * 4];
    stream->touches = 0;
    for (const auto& region : refused) {
        EXPECT_THROW_EXACT(view->readRegion(region, sink), tessik::InvalidArgument,
                           "Required region out of image bounds");
    }
    EXPECT_THROW_EXACT(view->read({31, 0}, sink), tessik::InvalidArgument,
                       "Required region out of image bounds");
    EXPECT_EQ(stream->touches, 0);
}

TEST(RegionRead, TheFourByFourExampleTakesBothPaths) {
    TempDir dir;
    // A 4x4 lossless picture, made by cwebp from a cut of a larger one.
    writeBytes(dir.file("large.webp"), makeWebP(16, 16));
    ASSERT_TRUE(run(fmt::format("{} -lossless -crop 5 3 4 4 {} -o {}", VELMAR_CWEBP,
                                dir.file("large.webp"), dir.file("g.webp"))));
    WebPPlugin webp;
    auto view = webp.open(dir.file("g.webp"));
    ASSERT_EQ(view->shape(), (tessik::VectorX{4, 4}));
    const auto full = readAll(*view);
    const std::uint64_t px = view->dataType().byteCount();
    for (const auto& region : {RegionX({1, 2}, {2, 2}), RegionX({2, 2}, {2, 2})}) {
        std::vector<std::uint8_t> out(4 * px);
        view->readRegion(region, out.data());
        EXPECT_EQ(out, crop(full, 4, px, region));
    }
}

}  // namespace
