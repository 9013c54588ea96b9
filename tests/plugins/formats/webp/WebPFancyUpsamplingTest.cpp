// With "webp.fancy_upsampling", lossy chroma is upsampled as dwebp does by default: the whole
// picture is libwebp's fancy decode, and every region, at every origin parity, is the same
// rectangle of it. libwebp's own crop treats the crop's edges as the picture's (its first row
// and column take their chroma from one sample instead of two), so a region is decoded with
// the chroma rows and columns around it. Strips read from the top with "read.top_down" and
// reads with a second thread give the same pixels; without the key nothing changes.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "LibwebpReference.h"
#include "WebPFixtures.h"
#include "WebPSamples.h"
#include "WebPTestSupport.h"
#include "tessik/StreamAccessFactory.h"
#include "velmar/OptionKeys.h"

using namespace velmar::test;
using tessik::RegionX;

namespace {

constexpr const char* kFancy = "webp.fancy_upsampling";

velmar::OptionMap fancy() {
    velmar::OptionMap options;
    options.set(kFancy, true);
    return options;
}

std::shared_ptr<tessik::ImageView> open(const Bytes& file, const velmar::OptionMap& options) {
    static const WebPPlugin webp;
    return webp.extractor().createExtractor(tessik::StreamAccessFactory::fromMemory(file), "WEBP",
                                            options);
}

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

// Spans of one axis of `extent` pixels, as (start, length): at the start, one pixel in at an
// odd start, even and odd starts and lengths inside, the middle, the last pixel, two pixels
// ending one before the edge, from the second pixel to the edge, and the whole axis.
std::vector<std::pair<std::uint64_t, std::uint64_t>> spans(std::uint64_t extent) {
    const auto e = static_cast<std::int64_t>(extent);
    const std::pair<std::int64_t, std::int64_t> wanted[] = {
        {0, 1}, {1, 1}, {2, 3}, {3, 4}, {e / 2 | 1, 5}, {e - 1, 1}, {e - 3, 2}, {1, e - 1}, {0, e},
    };
    std::vector<std::pair<std::uint64_t, std::uint64_t>> out;
    for (const auto& [start, length] : wanted) {
        if (start < 0 || length < 1 || start + length > e)
            continue;
        const std::pair<std::uint64_t, std::uint64_t> span(start, length);
        if (std::find(out.begin(), out.end(), span) == out.end())
            out.push_back(span);
    }
    return out;
}

// The first pixel where `got` differs from `want` (both `width` pixels wide), or "".
std::string firstDifference(const Bytes& got, const Bytes& want, std::uint64_t width,
                            std::uint64_t pixelBytes) {
    if (got.size() != want.size())
        return fmt::format("{} bytes instead of {}", got.size(), want.size());
    const auto at = std::mismatch(got.begin(), got.end(), want.begin());
    if (at.first == got.end())
        return "";
    const std::uint64_t pixel = static_cast<std::uint64_t>(at.first - got.begin()) / pixelBytes;
    const auto differing = std::count_if(got.begin(), got.end(), [&](const std::uint8_t& b) {
        return b != want[static_cast<std::size_t>(&b - got.data())];
    });
    return fmt::format("pixel ({}, {}) is {} instead of {}; {} samples differ", pixel % width,
                       pixel / width, *at.first, *at.second, differing);
}

// The whole picture read with fancy upsampling is libwebp's fancy decode, and every region of
// the table is its rectangle.
void expectFancyRegionsExact(const Bytes& file) {
    const auto view = open(file, fancy());
    const std::uint64_t w = view->shape()[0], h = view->shape()[1];
    const std::uint64_t pixelBytes = view->dataType().byteCount();
    const Bytes full = libwebpDecodeWith(file, pixelBytes == 4).pixels;
    ASSERT_EQ(firstDifference(readAll(*view), full, w, pixelBytes), "")
        << "the whole picture is libwebp's fancy decode";
    for (const auto& [x, cw] : spans(w)) {
        for (const auto& [y, ch] : spans(h)) {
            const RegionX region({x, y}, {cw, ch});
            Bytes out(region.elementCount() * pixelBytes, 0xCD);
            view->readRegion(region, out.data());
            EXPECT_EQ(firstDifference(out, rectangle(full, w, pixelBytes, region), cw, pixelBytes),
                      "")
                << fmt::format("region {},{} {}x{} of {}x{}", x, y, cw, ch, w, h);
        }
    }
}

class FancyUpsampling : public ::testing::TestWithParam<std::string> {};

TEST_P(FancyUpsampling, EveryRegionIsTheRectangleOfTheFullFancyDecode) {
    expectFancyRegionsExact(readBytes(sampleWebPFile(GetParam())));
}

// The lossy made files, with and without alpha, odd sizes and one pixel; lossless pictures
// have no chroma to upsample, and the corpus adds both kinds.
INSTANTIATE_TEST_SUITE_P(Made, FancyUpsampling,
                         ::testing::ValuesIn(madeWebPNames([](const MadeWebP& entry) {
                             return entry.still() && !entry.settings.lossless;
                         })),
                         fileTestName);
INSTANTIATE_TEST_SUITE_P(WebPCorpus, FancyUpsampling, ::testing::ValuesIn(smallCorpusWebPFiles()),
                         fileTestName);

// The case libwebp's crop gets wrong most visibly: a region inside a colourful picture, at odd
// and at even origins, where almost every pixel's chroma comes from two samples.
TEST(FancyUpsampling, ARegionInsideALossyPictureIsNotLibwebpsCrop) {
    const Bytes file = makeWebP(96, 80, {false, false});
    const auto view = open(file, fancy());
    const Bytes full = libwebpDecodeWith(file, false).pixels;
    for (const RegionX& region : {RegionX({11, 11}, {50, 50}), RegionX({12, 12}, {50, 50})}) {
        Bytes ours(region.elementCount() * 3);
        view->readRegion(region, ours.data());
        EXPECT_EQ(ours, rectangle(full, 96, 3, region));
        const Bytes libwebpCrop = libwebpDecodeWith(file, false, [&](WebPDecoderOptions& o) {
                                      o.use_cropping = 1;
                                      o.crop_left = static_cast<int>(region.origin()[0]);
                                      o.crop_top = static_cast<int>(region.origin()[1]);
                                      o.crop_width = o.crop_height = 50;
                                  }).pixels;
        EXPECT_NE(libwebpCrop, ours) << "the fixture must show libwebp's crop edges";
    }
}

TEST(FancyUpsampling, StripsFromTheTopAndASecondThreadReadTheSamePicture) {
    for (const char* name : {"made-lossy-alpha-64x48.webp", "made-noise-lossy-1024x640.webp"}) {
        SCOPED_TRACE(name);
        const Bytes file = madeWebPBytes(name);
        const bool alpha = madeWebPEntry(name).settings.alpha;
        const Bytes full = libwebpDecodeWith(file, alpha).pixels;
        velmar::OptionMap options = fancy();
        options.set(velmar::keys::kReadTopDown, true).set("webp.threads", true);
        const auto view = open(file, options);
        const std::uint64_t w = view->shape()[0], h = view->shape()[1];
        const std::uint64_t rowBytes = w * view->dataType().byteCount();
        Bytes strips;
        for (std::uint64_t y = 0; y < h; y += 7) {
            const std::uint64_t rows = std::min<std::uint64_t>(7, h - y);
            Bytes strip(rows * rowBytes);
            view->readRegion(RegionX({0, y}, {w, rows}), strip.data());
            strips.insert(strips.end(), strip.begin(), strip.end());
        }
        EXPECT_EQ(strips, full);
    }
}

// The key is read only when present: false, or no key, reads with simple upsampling.
TEST(FancyUpsampling, WithoutTheKeyOrWithFalseReadsAreAsBefore) {
    const Bytes file = madeWebPBytes("made-lossy-128x128.webp");
    const Bytes simple = libwebpDecode(file, false);
    ASSERT_NE(simple, libwebpDecodeWith(file, false).pixels) << "the fixture must tell them apart";
    velmar::OptionMap off;
    off.set(kFancy, false);
    EXPECT_EQ(readAll(*open(file, {})), simple);
    EXPECT_EQ(readAll(*open(file, off)), simple);
}

}  // namespace
