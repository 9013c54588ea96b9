// What decoding a JPEG file may cost: files of many scans (each of which libjpeg runs over the
// whole picture, however little data it holds) and headers that declare far more picture than
// their data holds. The bounds are counts (scans, passes over the picture, bytes of
// coefficient memory), checked at their edges.
#include <gtest/gtest.h>

#include <string>

#include "ExpectThrow.h"
#include "JpegFixtures.h"
#include "tessik/Error.h"

using namespace velmar::test;

namespace {

const std::string kTooManyScans =
    "JPEG data has more than 500 scans; refused as too costly to decode";
const std::string kTooManyPasses =
    "JPEG scans go over the picture more than 100 times; refused as too costly to decode";

// A progressive colour file whose chroma is halved both ways (the Cb blocks are a sixth of the
// picture's), with its Cb scan (the fourth of libjpeg's simple progression) repeated until
// the file has `scans` scans: many scans that each cost little.
Bytes colourFileOfScans(int scans, bool arithmetic = false) {
    JpegSpec spec;
    spec.width = 48;
    spec.height = 32;
    spec.progressive = true;
    spec.arithmetic = arithmetic;
    const Bytes file = encodeJpeg(spec);
    return withScanRepeated(file, 3, scans - scanCount(file));
}

// A progressive grey file with its second scan repeated until the file has `scans` scans:
// each scan goes over every block of the picture.
Bytes greyFileOfScans(int scans) {
    JpegSpec spec;
    spec.components = 1;
    spec.width = 48;
    spec.height = 32;
    spec.progressive = true;
    const Bytes file = encodeJpeg(spec);
    return withScanRepeated(file, 1, scans - scanCount(file));
}

// Regression: a file of thousands of scans kept the decoder busy for as long as it had scans
// (a tenth of a second each for a large declared picture).
TEST(JpegScanBound, FiveHundredScansDecodeAndOneMoreIsRefused) {
    const Bytes original = colourFileOfScans(10);
    const Bytes atBound = colourFileOfScans(500);
    ASSERT_EQ(scanCount(atBound), 500);
    EXPECT_EQ(pixelsOf(*openJpeg(atBound)), libjpegPixels(original));
    for (const int scans : {501, 1000}) {
        const Bytes file = colourFileOfScans(scans);
        ASSERT_EQ(scanCount(file), scans);
        const auto image = openJpeg(file);  // opening reads the header only
        EXPECT_THROW_EXACT(pixelsOf(*image), tessik::Error, kTooManyScans);
    }
}

// The flood as it comes: arithmetic-coded scans, which cost the most per byte.
TEST(JpegScanBound, HoldsForArithmeticCodedScans) {
    const Bytes file = colourFileOfScans(1000, true);
    EXPECT_THROW_EXACT(pixelsOf(*openJpeg(file)), tessik::Error, kTooManyScans);
}

// Scans that each cover the whole picture are bounded sooner, by the passes they make.
TEST(JpegPassBound, AHundredPassesDecodeAndOneMoreIsRefused) {
    const Bytes original = greyFileOfScans(6);
    EXPECT_EQ(pixelsOf(*openJpeg(greyFileOfScans(100))), libjpegPixels(original));
    EXPECT_THROW_EXACT(pixelsOf(*openJpeg(greyFileOfScans(101))), tessik::Error, kTooManyPasses);
}

// The bounds hold for every read, also for a decoder started again for a region above the
// rows read so far.
TEST(JpegScanBound, HoldsForEveryDecoderOfTheView) {
    const auto image = openJpeg(colourFileOfScans(600));
    Bytes row(48 * 3);
    for (int i = 0; i < 2; ++i) {
        EXPECT_THROW_EXACT(image->readRegion(tessik::RegionX({0, 5}, {48, 1}), row.data()),
                           tessik::Error, kTooManyScans);
    }
}

// A progressive header declaring 16383 x 16383 pixels (512 MiB of coefficients) in a file of
// a few hundred bytes is refused before libjpeg allocates its buffer; opening it costs
// nothing.
TEST(JpegMemoryBound, AProgressiveFileDeclaringMorePictureThanItsDataIsRefused) {
    for (const bool arithmetic : {false, true}) {
        JpegSpec spec;
        spec.components = 1;
        spec.width = spec.height = 16;
        spec.progressive = true;
        spec.arithmetic = arithmetic;
        const Bytes file = withDeclaredSize(encodeJpeg(spec), 16383, 16383);
        const auto image = openJpeg(file);
        EXPECT_EQ(image->shape(), (tessik::VectorX{16383, 16383}));
        Bytes row(16383);
        EXPECT_THROW_EXACT(
            image->readRegion(tessik::RegionX({0, 0}, {16383, 1}), row.data()), tessik::Error,
            "JPEG file of " + std::to_string(file.size()) +
                " bytes declares a 16383 x 16383 picture of several scans that needs 512 MiB to "
                "decode, more than its data can fill (at most 256 MiB for this file)");
    }
}

// Within the free allowance, and for files of one scan (decoded a band of rows at a time),
// the size a header declares is no reason to refuse: such files fail because their scans
// end early.
TEST(JpegMemoryBound, SmallerBuffersAndFilesOfOneScanAreNotRefusedForTheirSize) {
    struct Case {
        bool progressive;
        int side;
    };
    for (const Case c : {Case{true, 4096}, Case{false, 65500}}) {
        JpegSpec spec;
        spec.components = 1;
        spec.width = spec.height = 16;
        spec.progressive = c.progressive;
        const auto image = openJpeg(withDeclaredSize(encodeJpeg(spec), c.side, c.side));
        Bytes row(static_cast<std::size_t>(c.side));
        EXPECT_THROW_EXACT(
            image->readRegion(tessik::RegionX({0, 0}, {std::uint64_t(c.side), 1}), row.data()),
            tessik::Error, "Corrupt JPEG data: premature end of data segment");
    }
}

}  // namespace
