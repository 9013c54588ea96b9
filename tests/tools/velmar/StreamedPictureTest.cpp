/*
 * Tests StreamedPicture, which turns a picture decoded row by row through readPictureRows into one
 * whose regions can be read in any order. Each case is a 23 x 37 picture made in memory, paired
 * with the samples it should yield; for JPEG those come from libjpeg decoding the same file, as
 * lossy coding changes the pattern. The tests read regions out of order, check the channel
 * description, find metadata stored after the image data, expect a cut file to fail naming the
 * picture, and check that regions outside it are refused.
 */
#include "pictures/StreamedPicture.h"

#include <gmock/gmock.h>

#include "Failure.h"
#include "PictureFixtures.h"
#include "pictures/PictureFiles.h"
#include "tessik/Error.h"
#include "tessik/StreamAccessFactory.h"

using namespace velmar::cli;
using velmar::test::Bytes;

namespace {

constexpr int kWidth = 23;
constexpr int kHeight = 37;

// Builds a binary PPM (P6) with a comment line in its header, which the reader has to skip, and a
// maximum of 255, so one byte per sample follows the header.
Bytes ppm(const Bytes& rgb, int w, int h) {
    const std::string header =
        "P6\n# made by the test\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    Bytes file(header.begin(), header.end());
    file.insert(file.end(), rgb.begin(), rgb.end());
    return file;
}

// A picture file and the samples it holds.
struct PictureCase {
    const char* name;
    Bytes file;
    Bytes samples;
    // Samples per pixel: 4 for the PNG with alpha, 3 for the others.
    std::uint32_t channels;
};

std::vector<PictureCase> pictureCases() {
    const Bytes rgb = velmar::test::rgbPattern(kWidth, kHeight);
    velmar::test::PngPicture rgba;
    rgba.width = kWidth;
    rgba.height = kHeight;
    rgba.channels = 4;
    rgba.samples = velmar::test::rgbaPattern(kWidth, kHeight, true);
    velmar::test::JpegPicture jpeg;
    jpeg.width = kWidth;
    jpeg.height = kHeight;
    jpeg.samples = rgb;
    // Made once, so the file under test and the libjpeg decoding used as its expected samples come
    // from the same bytes.
    const Bytes jpegFile = velmar::test::makeJpeg(jpeg);
    return {
        {"PNG", velmar::test::makePng(rgba), rgba.samples, 4},
        {"interlaced PNG",
         velmar::test::makePng(
             {.width = kWidth, .height = kHeight, .samples = rgb, .interlaced = true}),
         rgb, 3},
        {"JPEG", jpegFile, velmar::test::libjpegDecode(jpegFile), 3},
        {"PPM", ppm(rgb, kWidth, kHeight), rgb, 3},
    };
}

StreamedPicture open(const Bytes& file) {
    auto source = tessik::RandomAccessFactory::fromMemory(file);
    // The lambda captures source, so StreamedPicture can ask for a new row reader over the same
    // bytes whenever it needs one, as when a region lies above rows already read.
    return StreamedPicture("in.pic", [source] { return readPictureRows(source); });
}

// The samples of `region` cut out of the whole picture's.
Bytes cut(const Bytes& samples, std::uint32_t channels, const tessik::RegionX& region) {
    Bytes out;
    const std::uint64_t x = region.origin()[0], y = region.origin()[1];
    for (std::uint64_t row = y; row < y + region.size()[1]; ++row) {
        // Index 0 of a region is x and index 1 is y; each row of the cut starts at (row x 23 + x)
        // x channels, so for origin {5,10}, size {7,9} and 3 channels, the first row begins at
        // byte 705 and takes 21 bytes.
        const auto start = samples.begin() + static_cast<long>((row * kWidth + x) * channels);
        out.insert(out.end(), start, start + static_cast<long>(region.size()[0] * channels));
    }
    return out;
}

TEST(StreamedPicture, RegionsReadInAnyOrderHoldWhatTheWholePictureHolds) {
    // Strips from the top as the writer reads them, then regions that go back up (read again
    // from the first row), cut columns, single pixels, and the whole picture after all that.
    const tessik::RegionX regions[] = {
        {{0, 0}, {kWidth, 16}},      {{0, 16}, {kWidth, 16}}, {{0, 32}, {kWidth, 5}},
        {{0, 3}, {kWidth, 2}},       {{5, 10}, {7, 9}},       {{5, 4}, {1, 1}},
        {{kWidth - 1, 36}, {1, 1}},  {{0, 0}, {1, kHeight}},  {{11, 36}, {12, 1}},
        {{0, 0}, {kWidth, kHeight}},
    };
    for (const auto& c : pictureCases()) {
        SCOPED_TRACE(c.name);
        StreamedPicture picture = open(c.file);
        EXPECT_EQ(picture.shape(), (tessik::VectorX{kWidth, kHeight}));
        EXPECT_EQ(picture.dataType().elementCount(), c.channels);
        // One picture object serves all regions in the listed order, so a region above an earlier
        // one must be read again from the top; the first three strips, 16 + 16 + 5 rows, cover all
        // 37 rows.
        for (const auto& region : regions) {
            SCOPED_TRACE(::testing::PrintToString(region.origin()[0]) + "," +
                         ::testing::PrintToString(region.origin()[1]));
            // elementCount is the region's pixel count, 23 x 16 = 368 for the first strip, so the
            // buffer holds 368 x channels bytes.
            Bytes samples(region.elementCount() * c.channels);
            picture.readRegion(region, samples.data());
            EXPECT_EQ(samples, cut(c.samples, c.channels, region));
        }
    }
}

TEST(StreamedPicture, SaysWhatItsChannelsAre) {
    for (const auto& c : pictureCases()) {
        SCOPED_TRACE(c.name);
        const auto properties = open(c.file).properties();
        // Every case is colour, so the interpretation is RGB; only the 4-channel PNG reports
        // alpha.
        EXPECT_EQ(properties->imageInfo().interpretation(), tessik::ImageInterpretation::RGB);
        EXPECT_EQ(properties->imageInfo().hasAlpha(), c.channels == 4);
    }
}

TEST(StreamedPicture, MetadataAfterTheImageDataIsFoundWhateverWasRead) {
    velmar::test::PngPicture png;
    png.width = kWidth;
    png.height = kHeight;
    png.samples = velmar::test::rgbPattern(kWidth, kHeight);
    png.metadata = {velmar::test::iccProfile(), velmar::test::exifWithOrientation(6),
                    velmar::test::xmpPacket()};
    // Puts the ICC, Exif and XMP chunks after the image data, so the decoder meets them only past
    // the rows.
    png.metadataAfterImage = true;
    const Bytes file = velmar::test::makePng(png);
    // Metadata is asked for after reading no rows, two rows or all 37, and must be found each
    // time; with 0 rows the region and its buffer are empty.
    for (const std::uint64_t rowsRead : {0, 2, kHeight}) {
        SCOPED_TRACE(rowsRead);
        StreamedPicture picture = open(file);
        Bytes rows(std::uint64_t{kWidth} * 3 * rowsRead);
        picture.readRegion({{0, 0}, {kWidth, rowsRead}}, rows.data());
        const PictureMetadata metadata = picture.pictureMetadata();
        EXPECT_EQ(std::string(metadata.icc.begin(), metadata.icc.end()), png.metadata.iccp);
        EXPECT_EQ(std::string(metadata.exif.begin(), metadata.exif.end()), png.metadata.exif);
        EXPECT_EQ(std::string(metadata.xmp.begin(), metadata.xmp.end()), png.metadata.xmp);
    }
}

// A PPM file cut short is refused when it is opened, its size being known from its header;
// the others fail at the first row that is missing.
TEST(StreamedPicture, ARowThatCannotBeDecodedFailsNamingThePicture) {
    for (const auto& c : pictureCases()) {
        SCOPED_TRACE(c.name);
        // Keeps the first three quarters of each file.
        const Bytes file = velmar::test::truncated(c.file, c.file.size() * 3 / 4);
        if (std::string(c.name) == "PPM") {
            EXPECT_THROW(open(file), tessik::Error);
            continue;
        }
        StreamedPicture picture = open(file);
        Bytes samples(std::uint64_t{kWidth} * kHeight * c.channels);
        try {
            picture.readRegion({{0, 0}, {kWidth, kHeight}}, samples.data());
            ADD_FAILURE() << "a cut file was read whole";
        } catch (const Failure& failure) {
            // The message begins with the name given in open, in.pic, and a colon.
            EXPECT_THAT(failure.what(), ::testing::StartsWith("in.pic: "));
        }
    }
}

TEST(StreamedPicture, ARegionOutsideThePictureIsRefused) {
    StreamedPicture picture = open(pictureCases().front().file);
    std::uint8_t sink[4];
    for (const tessik::RegionX& region :
         {tessik::RegionX({kWidth, 0}, {1, 1}), tessik::RegionX({0, kHeight - 1}, {1, 2}),
          tessik::RegionX({0}, {1})}) {
        // The first region starts at x = 23, one past the last column. The second covers rows 36
        // and 37, but the last row is 36. The third has one dimension instead of two.
        EXPECT_THROW(picture.readRegion(region, sink), tessik::InvalidArgument);
    }
}

}  // namespace
