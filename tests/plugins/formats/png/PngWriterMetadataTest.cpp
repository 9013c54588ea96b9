// The metadata the PNG writer puts in its files, read back by libpng itself and by the
// plugin's extractor: every block whole, and what it cannot write said, never dropped.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ExpectThrow.h"
#include "PictureFixtures.h"
#include "PngWriterTestSupport.h"
#include "tessik/Error.h"
#include "velmar/OptionKeys.h"

using namespace velmar::test;

namespace {

constexpr char kPacketWithNul[] = "<x:xmpmeta xmlns:x='adobe:ns:meta/'>\0after the NUL</x:xmpmeta>";
const std::string kXmpWithNul(kPacketWithNul, sizeof kPacketWithNul - 1);

Written writeWith(const tessik::MetadataPayloads& blocks, const char* choice = "all",
                  std::uint32_t channels = 3) {
    static Bytes pixels;
    pixels = noisySamples(16 * 12 * channels);
    auto view = pictureView(pixels, 16, 12, channels);
    view->setMetadata(blocks.toTree());
    return writePng(view, writingMetadata(choice));
}

std::vector<std::string> chunkTypes(const Bytes& file) {
    std::vector<std::string> types;
    for (const Chunk& chunk : chunksOf(file))
        types.push_back(chunk.type);
    return types;
}

TEST(PngWriterMetadata, WritesEveryBlockAsLibpngReadsItBack) {
    tessik::MetadataPayloads blocks;
    blocks.icc = iccProfile();
    blocks.exif = exifWithOrientation(6);
    blocks.xmp = xmpPacket();
    const Written written = writeWith(blocks);
    EXPECT_TRUE(written.notices.empty());
    const MetadataChunks back = libpngMetadata(written.file);
    EXPECT_EQ(back.iccp, *blocks.icc);
    EXPECT_EQ(back.exif, *blocks.exif);
    EXPECT_EQ(back.xmp, *blocks.xmp);
    // Before the image data, the packet as an uncompressed iTXt chunk with no language.
    EXPECT_THAT(chunkTypes(written.file),
                ::testing::ElementsAre("IHDR", "iCCP", "eXIf", "iTXt", "IDAT", "IEND"));
    EXPECT_EQ(chunksOf(written.file)[3].data,
              std::string("XML:com.adobe.xmp\0\0\0\0\0", 22) + *blocks.xmp);
}

// Regression: libpng takes text as a C string, so the packet was cut at its first NUL. The
// chunk holds it whole (libpng's own reader, which also takes text as a C string, sees the
// part before the NUL; the plugin's extractor sees it all).
TEST(PngWriterMetadata, WritesAnXmpPacketWholeNulIncluded) {
    tessik::MetadataPayloads blocks;
    blocks.xmp = kXmpWithNul;
    const Written written = writeWith(blocks);
    const std::vector<Chunk> chunks = chunksOf(written.file);
    ASSERT_EQ(chunks.at(1).type, "iTXt");
    EXPECT_EQ(chunks[1].data, std::string("XML:com.adobe.xmp\0\0\0\0\0", 22) + kXmpWithNul);
    EXPECT_EQ(libpngMetadata(written.file).xmp, kXmpWithNul.substr(0, kXmpWithNul.find('\0')));
    velmar::OptionMap payloads;
    payloads.set(velmar::keys::kMetadataPayloads, true);
    EXPECT_EQ(tessik::MetadataPayloads::of(openPng(written.file, payloads)->metadata().get()).xmp,
              kXmpWithNul);
}

// Regression: EXIF carrying the "Exif\0\0" header of a JPEG file went into eXIf as it was;
// eXIf holds the TIFF structure alone.
TEST(PngWriterMetadata, WritesExifWithoutTheJpegHeader) {
    tessik::MetadataPayloads blocks;
    blocks.exif = std::string("Exif\0\0", 6) + exifWithOrientation(8);
    EXPECT_EQ(libpngMetadata(writeWith(blocks).file).exif, exifWithOrientation(8));
}

// A profile libpng refuses for the picture is left out and said, the picture still written.
TEST(PngWriterMetadata, LeavesOutAProfileLibpngRefusesAndSaysWhy) {
    const std::pair<std::string, std::uint32_t> cases[] = {
        {"not an ICC profile", 3},  // damaged
        {iccProfile("GRAY"), 3},    // a grey profile for colour pixels
        {iccProfile("RGB "), 1},    // a colour profile for grey pixels
    };
    for (const auto& [profile, channels] : cases) {
        SCOPED_TRACE(channels);
        tessik::MetadataPayloads blocks;
        blocks.icc = profile;
        blocks.xmp = xmpPacket();
        const Written written = writeWith(blocks, "all", channels);
        ASSERT_EQ(written.notices.size(), 1u);
        EXPECT_THAT(written.notices[0], ::testing::StartsWith("ICC profile left out: "));
        EXPECT_GT(written.notices[0].size(), std::string("ICC profile left out: ").size());
        const MetadataChunks back = libpngMetadata(written.file);
        EXPECT_EQ(back.iccp, "");
        EXPECT_EQ(back.xmp, xmpPacket());
        EXPECT_EQ(readPngFile(written.file).channels, static_cast<int>(channels));
    }
}

// An empty block has nothing a PNG chunk can hold (libpng refuses an empty eXIf on reading);
// it is said, not dropped without a word.
TEST(PngWriterMetadata, SaysEmptyBlocksAreLeftOut) {
    tessik::MetadataPayloads blocks;
    blocks.icc = "";
    blocks.exif = "";
    blocks.xmp = "";
    const Written written = writeWith(blocks);
    EXPECT_EQ(written.notices,
              (std::vector<std::string>{"ICC profile left out: empty", "EXIF left out: empty",
                                        "XMP left out: empty"}));
    EXPECT_THAT(chunkTypes(written.file), ::testing::ElementsAre("IHDR", "IDAT", "IEND"));
}

TEST(PngWriterMetadata, WritesTheBlocksMetadataWriteChooses) {
    tessik::MetadataPayloads blocks;
    blocks.icc = iccProfile();
    blocks.exif = exifWithOrientation(3);
    blocks.xmp = xmpPacket();
    EXPECT_THAT(chunkTypes(writeWith(blocks, "exif, xmp").file),
                ::testing::ElementsAre("IHDR", "eXIf", "iTXt", "IDAT", "IEND"));
    EXPECT_THAT(chunkTypes(writeWith(blocks, "icc").file),
                ::testing::ElementsAre("IHDR", "iCCP", "IDAT", "IEND"));
    EXPECT_THAT(chunkTypes(writeWith(blocks, "none").file),
                ::testing::ElementsAre("IHDR", "IDAT", "IEND"));
    // Without the key, nothing.
    Bytes pixels = noisySamples(4 * 4 * 3);
    auto view = pictureView(pixels, 4, 4, 3);
    view->setMetadata(blocks.toTree());
    EXPECT_THAT(chunkTypes(writePng(view).file), ::testing::ElementsAre("IHDR", "IDAT", "IEND"));
    EXPECT_THROW_EXACT(writeWith(blocks, "icc,gps"), tessik::Error,
                       "Unknown metadata choice 'gps': use all, none or icc, exif, xmp");
}

}  // namespace
