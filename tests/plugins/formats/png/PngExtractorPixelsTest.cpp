// The PNG extractor's pixels against libpng's own decode of the same file, for every colour
// type, bit depth and transparency, plain and interlaced; regions anywhere, in any order,
// equal the same part of the whole; every kind of source reads alike.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "PngTestFiles.h"
#include "TempDir.h"
#include "tessik/Error.h"
#include "tessik/StreamAccessFactory.h"
#include "tessik/ViewOriginExtension.h"

using namespace velmar::test;

namespace {

struct Format {
    int colourType;
    int bitDepth;
    bool transparency;       // a tRNS chunk
    std::uint32_t channels;  // what the extractor gives
};

void PrintTo(const Format& f, std::ostream* out) {
    *out << "type " << f.colourType << ", " << f.bitDepth << " bits"
         << (f.transparency ? ", tRNS" : "");
}

// Every colour type at every bit depth PNG allows, with and without tRNS where it applies.
const Format kFormats[] = {
    {PNG_COLOR_TYPE_GRAY, 1, false, 1},        {PNG_COLOR_TYPE_GRAY, 2, false, 1},
    {PNG_COLOR_TYPE_GRAY, 4, false, 1},        {PNG_COLOR_TYPE_GRAY, 8, false, 1},
    {PNG_COLOR_TYPE_GRAY, 16, false, 1},       {PNG_COLOR_TYPE_GRAY, 1, true, 2},
    {PNG_COLOR_TYPE_GRAY, 4, true, 2},         {PNG_COLOR_TYPE_GRAY, 8, true, 2},
    {PNG_COLOR_TYPE_GRAY, 16, true, 2},        {PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, 2},
    {PNG_COLOR_TYPE_GRAY_ALPHA, 16, false, 2}, {PNG_COLOR_TYPE_RGB, 8, false, 3},
    {PNG_COLOR_TYPE_RGB, 16, false, 3},        {PNG_COLOR_TYPE_RGB, 8, true, 4},
    {PNG_COLOR_TYPE_RGB, 16, true, 4},         {PNG_COLOR_TYPE_RGB_ALPHA, 8, false, 4},
    {PNG_COLOR_TYPE_RGB_ALPHA, 16, false, 4},  {PNG_COLOR_TYPE_PALETTE, 1, false, 3},
    {PNG_COLOR_TYPE_PALETTE, 2, false, 3},     {PNG_COLOR_TYPE_PALETTE, 4, false, 3},
    {PNG_COLOR_TYPE_PALETTE, 8, false, 3},     {PNG_COLOR_TYPE_PALETTE, 2, true, 4},
    {PNG_COLOR_TYPE_PALETTE, 8, true, 4},
};

// A picture of the format with varied samples; its tRNS colour key is a sample value that
// occurs, so that some pixels come out transparent.
RawPng pictureOf(const Format& format, bool interlaced, int width = 29, int height = 19) {
    RawPng png;
    png.width = width;
    png.height = height;
    png.colourType = format.colourType;
    png.bitDepth = format.bitDepth;
    png.interlaced = interlaced;
    const int colours = format.colourType == PNG_COLOR_TYPE_PALETTE
                            ? std::min(1 << format.bitDepth, 200) - (format.bitDepth > 1 ? 1 : 0)
                            : 256;
    png.rows = variedRows(png, colours);
    if (format.colourType == PNG_COLOR_TYPE_PALETTE) {
        png.palette = paletteOf(colours);
        if (format.transparency) {
            for (int i = 0; i < colours / 2; ++i)
                png.paletteAlpha.push_back(static_cast<std::uint8_t>(i * 7));
        }
    } else if (format.transparency) {
        png_color_16 key{};
        // The first pixel's sample(s), as stored.
        const std::uint16_t mask = static_cast<std::uint16_t>((1u << format.bitDepth) - 1);
        const auto sample = [&](int i) -> std::uint16_t {
            if (format.bitDepth == 16)
                return static_cast<std::uint16_t>(png.rows[2 * i] << 8 | png.rows[2 * i + 1]);
            if (format.bitDepth == 8)
                return png.rows[static_cast<std::size_t>(i)];
            return static_cast<std::uint16_t>(png.rows[0] >> (8 - format.bitDepth)) & mask;
        };
        if (format.colourType == PNG_COLOR_TYPE_GRAY) {
            key.gray = sample(0);
        } else {
            key.red = sample(0);
            key.green = sample(1);
            key.blue = sample(2);
        }
        png.colourKey = key;
    }
    return png;
}

class PngPixels : public ::testing::TestWithParam<Format> {};

TEST_P(PngPixels, EqualLibpngsOwnDecodePlainAndInterlaced) {
    for (const bool interlaced : {false, true}) {
        SCOPED_TRACE(interlaced ? "interlaced" : "plain");
        const Bytes file = writeRawPng(pictureOf(GetParam(), interlaced));
        int channels = 0;
        const Bytes expected = libpngPixels(file, channels);
        const auto view = openPng(file);
        ASSERT_EQ(view->shape(), (tessik::VectorX{29, 19}));
        ASSERT_EQ(view->dataType(), tessik::DataType(tessik::PrimitiveTypeId::UNSIGNED_INTEGER,
                                                     GetParam().channels, 8));
        EXPECT_EQ(static_cast<std::uint32_t>(channels), GetParam().channels);
        const auto& info = view->properties()->imageInfo();
        EXPECT_EQ(info.interpretation(), GetParam().channels >= 3
                                             ? tessik::ImageInterpretation::RGB
                                             : tessik::ImageInterpretation::GRAYSCALE);
        EXPECT_EQ(info.hasAlpha(), GetParam().channels % 2 == 0);
        EXPECT_EQ(readAll(*view), expected);
    }
}

// Regions at odd places, read in an order that goes up as well as down (a new decoding from
// the first row) and straddles the edges, equal the same part of the whole.
TEST_P(PngPixels, RegionsAnywhereEqualThePartOfTheWhole) {
    for (const bool interlaced : {false, true}) {
        SCOPED_TRACE(interlaced ? "interlaced" : "plain");
        const Bytes file = writeRawPng(pictureOf(GetParam(), interlaced));
        const auto view = openPng(file);
        const Bytes whole = readAll(*openPng(file));
        const std::uint64_t pixel = GetParam().channels;
        struct Rect {
            std::uint64_t x, y, w, h;
        };
        for (const Rect& r :
             {Rect{3, 5, 7, 3}, Rect{1, 1, 1, 1}, Rect{0, 18, 29, 1}, Rect{28, 0, 1, 19},
              Rect{5, 2, 20, 15}, Rect{13, 17, 9, 2}, Rect{0, 0, 29, 19}, Rect{27, 9, 2, 1}}) {
            SCOPED_TRACE(fmt::format("{},{} {}x{}", r.x, r.y, r.w, r.h));
            Bytes expected;
            for (std::uint64_t row = r.y; row < r.y + r.h; ++row) {
                const auto from = whole.begin() + static_cast<long>((row * 29 + r.x) * pixel);
                expected.insert(expected.end(), from, from + static_cast<long>(r.w * pixel));
            }
            EXPECT_EQ(readRegion(*view, r.x, r.y, r.w, r.h), expected);
        }
        Bytes one(pixel);
        view->read({17, 11}, one.data());
        EXPECT_TRUE(std::equal(one.begin(), one.end(),
                               whole.begin() + static_cast<long>((11 * 29 + 17) * pixel)));
    }
}

INSTANTIATE_TEST_SUITE_P(EveryColourTypeAndDepth, PngPixels, ::testing::ValuesIn(kFormats));

TEST(PngExtractor, ScalesSixteenBitSamplesToTheNearestEightBitValue) {
    // v * 255 / 65535 rounded: 0.498, 0.996, 1.494, 253.996; cutting to the high byte would give
    // 0, 0, 1, 254.
    RawPng png;
    png.width = 4;
    png.colourType = PNG_COLOR_TYPE_GRAY;
    png.bitDepth = 16;
    png.rows = {0x00, 0x80, 0x00, 0xff, 0x01, 0x80, 0xfe, 0xff};
    EXPECT_EQ(readAll(*openPng(writeRawPng(png))), (Bytes{0, 1, 1, 254}));
}

// The three ways a host hands a file over read the same pixels; a path is said as the view's
// origin.
TEST(PngExtractor, ReadsAlikeFromAPathAStreamAndRandomAccess) {
    const Bytes file = writeRawPng(pictureOf({PNG_COLOR_TYPE_RGB_ALPHA, 8, false, 4}, false));
    TempDir dir;
    writeBytes(dir.file("in.png"), file);
    auto& extractor = *pngPlugin().extractor;
    const auto fromPath = extractor.createExtractor(dir.file("in.png"), "PNG", {});
    const auto fromStream =
        extractor.createExtractor(tessik::StreamAccessFactory::fromMemory(file), "PNG", {});
    const auto fromRandomAccess = openPng(file);
    EXPECT_EQ(readAll(*fromPath), readAll(*fromRandomAccess));
    EXPECT_EQ(readAll(*fromStream), readAll(*fromRandomAccess));
    const auto origin = [](const tessik::ImageView& view) {
        return std::dynamic_pointer_cast<tessik::ViewOriginExtension>(
            view.extension(tessik::kViewOriginExtensionId));
    };
    EXPECT_EQ(origin(*fromPath)->kind(), 2);
    EXPECT_EQ(origin(*fromStream)->kind(), 0);
    EXPECT_EQ(origin(*fromRandomAccess)->description(), "png_plugin Extractor");
}

TEST(PngExtractor, RefusesANullSource) {
    EXPECT_THROW(
        pngPlugin().extractor->createExtractor(std::shared_ptr<tessik::RandomAccess>(), "PNG", {}),
        tessik::InvalidArgument);
    EXPECT_THROW(
        pngPlugin().extractor->createExtractor(std::shared_ptr<tessik::StreamAccess>(), "PNG", {}),
        tessik::InvalidArgument);
}

}  // namespace
