// The JPEG extractor's pixels against libjpeg's own decode of the same files, its regions,
// its three kinds of source, and the files it refuses: colour spaces it does not read, files
// cut short, damaged data.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ExpectThrow.h"
#include "JpegFixtures.h"
#include "TempDir.h"
#include "tessik/Error.h"
#include "tessik/ViewOriginExtension.h"

using namespace velmar::test;

namespace {

struct DecodeCase {
    const char* name;
    JpegSpec spec;
};

void PrintTo(const DecodeCase& c, std::ostream* out) {
    *out << c.name;
}

std::vector<DecodeCase> decodeCases() {
    const auto with = [](auto edit) {
        JpegSpec spec;
        edit(spec);
        return spec;
    };
    return {
        {"GreyBaseline", with([](JpegSpec& s) { s.components = 1; })},
        {"ColourBaseline", with([](JpegSpec&) {})},
        {"ColourStoredAsRgb", with([](JpegSpec& s) { s.rgb = true; })},
        {"GreyProgressive", with([](JpegSpec& s) {
             s.components = 1;
             s.progressive = true;
         })},
        {"ColourProgressive", with([](JpegSpec& s) { s.progressive = true; })},
        {"RestartMarkers", with([](JpegSpec& s) { s.restartInterval = 1; })},
        {"ArithmeticCoded", with([](JpegSpec& s) { s.arithmetic = true; })},
        {"ArithmeticProgressive", with([](JpegSpec& s) {
             s.arithmetic = true;
             s.progressive = true;
         })},
        {"OnePixel", with([](JpegSpec& s) {
             s.width = 1;
             s.height = 1;
         })},
        {"OddSidesAcrossManyBlocks", with([](JpegSpec& s) {
             s.width = 97;
             s.height = 61;
             s.progressive = true;
             s.restartInterval = 3;
         })},
    };
}

class JpegDecode : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(JpegDecode, GivesWhatLibjpegDecodes) {
    const JpegSpec& spec = GetParam().spec;
    const Bytes file = encodeJpeg(spec);
    const auto image = openJpeg(file);
    const std::uint32_t channels = spec.components == 1 ? 1 : 3;
    ASSERT_EQ(image->shape(),
              (tessik::VectorX{std::uint64_t(spec.width), std::uint64_t(spec.height)}));
    EXPECT_EQ(image->dataType().elementCount(), channels);
    EXPECT_EQ(image->dataType().bitDepth(), 8u);
    EXPECT_EQ(
        image->properties()->imageInfo().interpretation(),
        channels == 1 ? tessik::ImageInterpretation::GRAYSCALE : tessik::ImageInterpretation::RGB);
    EXPECT_FALSE(image->properties()->imageInfo().hasAlpha());
    EXPECT_EQ(pixelsOf(*image), libjpegPixels(file));
}

INSTANTIATE_TEST_SUITE_P(Files, JpegDecode, ::testing::ValuesIn(decodeCases()),
                         [](const auto& test) { return std::string(test.param.name); });

// Regions read in any order, above the rows decoded so far too, give the parts of the whole;
// so do strips read from the top down.
TEST(JpegRegions, ReadInAnyOrderGiveThePartsOfTheWhole) {
    JpegSpec spec;
    spec.width = 53;
    spec.height = 47;
    spec.progressive = true;
    const Bytes file = encodeJpeg(spec);
    const Bytes whole = libjpegPixels(file);
    const auto image = openJpeg(file);
    const auto expectPart = [&](std::uint64_t x, std::uint64_t y, std::uint64_t w,
                                std::uint64_t h) {
        SCOPED_TRACE(testing::Message() << x << "," << y << " " << w << "x" << h);
        Bytes part(w * h * 3);
        image->readRegion(tessik::RegionX({x, y}, {w, h}), part.data());
        for (std::uint64_t row = 0; row < h; ++row) {
            const auto start = whole.begin() + static_cast<long>(((y + row) * 53 + x) * 3);
            ASSERT_TRUE(std::equal(part.begin() + static_cast<long>(row * w * 3),
                                   part.begin() + static_cast<long>((row + 1) * w * 3), start));
        }
    };
    expectPart(10, 30, 20, 10);
    expectPart(0, 0, 53, 5);
    expectPart(52, 46, 1, 1);
    expectPart(3, 2, 7, 40);
    for (std::uint64_t y = 0; y < 47; y += 10)
        expectPart(0, y, 53, std::min<std::uint64_t>(10, 47 - y));
}

// The extractor reads a path, a stream and a random-access source alike; its origin says
// which kind it came from.
TEST(JpegSources, PathStreamAndRandomAccessGiveThePictureAndTheirOrigin) {
    const Bytes file = encodeJpeg(JpegSpec{});
    TempDir dir;
    writeBytes(dir.file("a.jpg"), file);
    auto& extractor = *jpegPlugin().extractor;
    const std::pair<std::shared_ptr<tessik::ImageView>, std::int32_t> views[] = {
        {extractor.createExtractor(dir.file("a.jpg"), "JPEG", {}), 2},
        {extractor.createExtractor(tessik::StreamAccessFactory::fromMemory(file), "JPEG", {}), 0},
        {extractor.createExtractor(tessik::RandomAccessFactory::fromMemory(file), "JPEG", {}), 0}};
    for (const auto& [view, kind] : views) {
        EXPECT_EQ(pixelsOf(*view), libjpegPixels(file));
        const auto origin = std::dynamic_pointer_cast<tessik::ViewOriginExtension>(
            view->extension(tessik::kViewOriginExtensionId));
        ASSERT_NE(origin, nullptr);
        EXPECT_EQ(origin->kind(), kind);
        EXPECT_EQ(origin->description(), "jpeg_plugin Extractor");
    }
    EXPECT_THROW(extractor.createExtractor(dir.file("missing.jpg"), "JPEG", {}), tessik::Error);
}

TEST(JpegColourSpaces, CmykAndYcckAreRefusedWithTheirText) {
    for (const bool ycck : {false, true}) {
        JpegSpec spec;
        spec.components = 4;
        spec.ycck = ycck;
        EXPECT_THROW_EXACT(openJpeg(encodeJpeg(spec)), tessik::Error,
                           "CMYK and YCCK JPEG files are not supported; convert to RGB first");
    }
}

// Regression: a file of 2 components (no colour space libjpeg knows) was refused as if it
// were CMYK.
TEST(JpegColourSpaces, OtherComponentCountsAreRefusedForWhatTheyAre) {
    for (const int components : {2}) {
        JpegSpec spec;
        spec.components = components;
        EXPECT_THROW_EXACT(
            openJpeg(encodeJpeg(spec)), tessik::Error,
            "JPEG files of " + std::to_string(components) +
                " colour components (an unknown colour space) are not supported; only grey (1 "
                "component) and YCbCr or RGB (3 components) are");
    }
}

// Reads the whole picture; true when that went through.
bool readsWhole(const Bytes& file) {
    try {
        const auto image = openJpeg(file);
        pixelsOf(*image);
        return true;
    } catch (const tessik::Error&) {
        return false;
    }
}

// A file cut anywhere, up to its last byte, fails at the latest when read: libjpeg would
// make up the rows (or the end marker) that are not there.
TEST(JpegCutFiles, FailWhereverTheyAreCut) {
    for (const bool progressive : {false, true}) {
        JpegSpec spec;
        spec.progressive = progressive;
        const Bytes file = encodeJpeg(spec);
        ASSERT_TRUE(readsWhole(file));
        for (std::size_t size = 0; size < file.size(); size += 1 + size / 16) {
            SCOPED_TRACE(testing::Message() << "progressive " << progressive << ", " << size
                                            << " of " << file.size() << " bytes");
            EXPECT_FALSE(readsWhole(Bytes(file.begin(), file.begin() + static_cast<long>(size))));
        }
        EXPECT_FALSE(readsWhole(Bytes(file.begin(), file.end() - 1))) << "without its end marker";
    }
}

TEST(JpegCutFiles, TheMessageIsLibjpegs) {
    const Bytes file = encodeJpeg(JpegSpec{});
    const auto image = openJpeg(Bytes(file.begin(), file.end() - 200));
    EXPECT_THROW_EXACT(pixelsOf(*image), tessik::Error, "Premature end of JPEG file");
}

// `file` with the start of its first scan's data overwritten by 0xFF bytes (stuffed as the
// format wants), which no Huffman table codes.
Bytes withBadEntropyCode(Bytes file) {
    for (const Segment& segment : segmentsOf(file)) {
        if (segment.marker != 0xDA)
            continue;
        const std::size_t data =
            segment.offset + 2 +
            (std::size_t{file[segment.offset + 2]} << 8 | file[segment.offset + 3]);
        for (std::size_t i = 0; i < 8; i += 2) {
            file[data + i] = 0xFF;
            file[data + i + 1] = 0x00;
        }
        return file;
    }
    throw std::runtime_error("no scan");
}

// Regression: a bad entropy code was passed over, and the rest of its segment made up.
TEST(JpegDamagedData, ABadHuffmanCodeFailsTheRead) {
    const auto image = openJpeg(withBadEntropyCode(encodeJpeg(JpegSpec{})));
    EXPECT_THROW_EXACT(pixelsOf(*image), tessik::Error, "Corrupt JPEG data: bad Huffman code");
}

// A failed read leaves the view usable: the next read starts again and fails the same way,
// and a good region above the damage still reads.
TEST(JpegDamagedData, AFailedReadLeavesTheViewUsable) {
    JpegSpec spec;
    spec.height = 64;
    const Bytes file = encodeJpeg(spec);
    const Bytes cut(file.begin(), file.begin() + static_cast<long>(file.size() * 2 / 3));
    const auto image = openJpeg(cut);
    EXPECT_THROW(pixelsOf(*image), tessik::Error);
    EXPECT_THROW(pixelsOf(*image), tessik::Error);
    Bytes top(40 * 8 * 3);
    image->readRegion(tessik::RegionX({0, 0}, {40, 8}), top.data());
    const Bytes whole = libjpegPixels(file);
    EXPECT_TRUE(std::equal(top.begin(), top.end(), whole.begin()));
}

}  // namespace
