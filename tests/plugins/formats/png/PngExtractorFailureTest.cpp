// What the PNG extractor refuses, and how: bytes that are not PNG, files cut anywhere,
// damaged image data, palette indices past the palette, headers that claim more than their
// file holds. Every refusal is a tessik::Error, at opening or at the latest when read; no
// read gives made-up rows.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "PictureFixtures.h"
#include "PngTestFiles.h"
#include "tessik/Error.h"

using namespace velmar::test;

namespace {

// Opening and reading all of `file`, and its first pixel alone.
void openAndRead(const Bytes& file) {
    const auto view = openPng(file);
    readRegion(*view, 0, 0, 1, 1);
    readAll(*view);
}

std::string messageOf(const Bytes& file) {
    try {
        openAndRead(file);
    } catch (const tessik::Error& error) {
        return error.what();
    }
    return "no error";
}

TEST(PngExtractorRefusal, RefusesBytesThatAreNotPngAtOpening) {
    const Bytes png = makePng({4, 4, 3, 8, rgbPattern(4, 4), {}});
    const Bytes cases[] = {makeWebP(4, 4), Bytes{'h', 'e', 'l', 'l', 'o'}, Bytes{},
                           Bytes(png.begin(), png.begin() + 7)};
    for (const Bytes& file : cases) {
        SCOPED_TRACE(file.size());
        EXPECT_THROW(openPng(file), tessik::Error);
    }
}

TEST(PngExtractorRefusal, RefusesABrokenChunkStructureAtOpening) {
    const Bytes png = makePng({4, 4, 3, 8, rgbPattern(4, 4), {}});
    Bytes badType = png;
    badType[33 + 4] = '1';  // the chunk after IHDR: a type that is not four letters
    Bytes badLength = png;
    badLength[33] = 0x80;  // its length past 2^31 - 1
    Bytes noHeader = assemble({{"IDAT", "x"}, {"IEND", ""}});
    for (const Bytes& file : {badType, badLength, noHeader}) {
        EXPECT_THROW(openPng(file), tessik::Error);
        EXPECT_THAT(messageOf(file), ::testing::StartsWith("PNG file damaged: "));
    }
}

// A file cut anywhere fails every read, its first pixel included, or fails at opening where
// the cut leaves no header to read; a file that is whole but for its IEND chunk too.
TEST(PngExtractorRefusal, FailsEveryReadOfAFileCutAnywhere) {
    for (const bool interlaced : {false, true}) {
        PngPicture picture{40,
                           30,
                           4,
                           8,
                           rgbaPattern(40, 30, true),
                           {iccProfile(), exifWithOrientation(3), xmpPacket()}};
        picture.metadataAfterImage = true;
        picture.interlaced = interlaced;
        const Bytes file = makePng(picture);
        ASSERT_NO_THROW(openAndRead(file));
        for (std::size_t size = 8; size < file.size(); size += (size < 100 ? 1 : 7)) {
            SCOPED_TRACE(
                fmt::format("{} bytes of {}, interlaced {}", size, file.size(), interlaced));
            const Bytes cut(file.begin(), file.begin() + static_cast<long>(size));
            std::shared_ptr<tessik::ImageView> view;
            try {
                view = openPng(cut);
            } catch (const tessik::Error&) {
                continue;  // no header left to read
            }
            EXPECT_THROW(readRegion(*view, 0, 0, 1, 1), tessik::Error);
            EXPECT_THROW(readAll(*view), tessik::Error);
        }
        // Where the file opens, the read says how it was cut.
        const Bytes withoutEnd(file.begin(), file.end() - 12);
        EXPECT_EQ(messageOf(withoutEnd),
                  fmt::format("PNG file cut short: it ends at offset {} without IEND chunk",
                              withoutEnd.size()));
        const Bytes inImageData(file.begin(), file.begin() + static_cast<long>(file.size() / 2));
        EXPECT_THAT(messageOf(inImageData), ::testing::StartsWith("PNG file cut short: "));
    }
}

TEST(PngExtractorRefusal, FailsTheReadOfDamagedImageData) {
    const Bytes file = makePng({40, 30, 3, 8, rgbPattern(40, 30), {}});
    std::vector<Chunk> chunks = chunksOf(file);
    for (auto& chunk : chunks) {
        if (chunk.type == "IDAT")
            chunk.data[chunk.data.size() / 2] ^= 0x55;  // its CRC no longer matches
    }
    EXPECT_THAT(messageOf(assemble(chunks)), ::testing::StartsWith("PNG file cannot be decoded: "));
}

// Regression: libpng decodes a palette index past the entries of PLTE as black (and at most
// warns at the file's end); the extractor refuses the row that holds it, plain or interlaced.
TEST(PngExtractorRefusal, RefusesAPaletteIndexPastThePalette) {
    for (const bool interlaced : {false, true}) {
        SCOPED_TRACE(interlaced);
        RawPng png;
        png.width = 16;
        png.height = 12;
        png.colourType = PNG_COLOR_TYPE_PALETTE;
        png.interlaced = interlaced;
        png.palette = paletteOf(4);
        png.rows = variedRows(png, 4);
        png.rows[10 * 16 + 5] = 200;  // row 10, column 5
        const Bytes file = writeRawPng(png);
        int channels = 0;
        const Bytes libpngDecode = libpngPixels(file, channels);
        EXPECT_EQ(Bytes(libpngDecode.begin() + (10 * 16 + 5) * 3,
                        libpngDecode.begin() + (10 * 16 + 5) * 3 + 3),
                  (Bytes{0, 0, 0}));
        EXPECT_EQ(messageOf(file),
                  "PNG file damaged: palette index 200 at (5, 10) is past the 4 colours of its "
                  "PLTE chunk");
        // Rows above it read as they are.
        const auto view = openPng(file);
        EXPECT_EQ(readRegion(*view, 0, 0, 16, 10),
                  Bytes(libpngDecode.begin(), libpngDecode.begin() + 16 * 10 * 3));
    }
}

// Regression: a header claiming a picture its image data cannot hold is refused at opening,
// before anything of its size is allocated (an interlaced picture used to be allocated whole
// at its first read).
TEST(PngExtractorRefusal, RefusesAHeaderThatClaimsMoreThanItsFileHolds) {
    for (const bool interlaced : {false, true}) {
        SCOPED_TRACE(interlaced);
        PngPicture picture{2, 2, 4, 8, rgbaPattern(2, 2, true), {}};
        picture.interlaced = interlaced;
        std::vector<Chunk> chunks = chunksOf(makePng(picture));
        ASSERT_EQ(chunks[0].type, "IHDR");
        const char million[] = {0x00, 0x0f, 0x42, 0x40};  // 1000000, libpng's largest side
        chunks[0].data.replace(0, 4, million, 4);
        chunks[0].data.replace(4, 4, million, 4);
        EXPECT_THAT(messageOf(assemble(chunks)),
                    ::testing::MatchesRegex("PNG file damaged: [0-9]+ bytes of image data cannot "
                                            "hold a 1000000 x 1000000 picture"));
    }
}

// The bound is deflate's own: a picture that compresses as far as deflate goes still opens.
TEST(PngExtractorRefusal, OpensAPictureCompressedAsFarAsDeflateGoes) {
    RawPng png;
    png.width = 2000;
    png.height = 2000;
    png.colourType = PNG_COLOR_TYPE_RGB_ALPHA;
    png.rows.assign(rawRowBytes(png) * 2000, 0);
    for (const bool interlaced : {false, true}) {
        png.interlaced = interlaced;
        const auto view = openPng(writeRawPng(png));
        EXPECT_EQ(readRegion(*view, 1999, 1999, 1, 1), (Bytes{0, 0, 0, 0}));
    }
}

}  // namespace
