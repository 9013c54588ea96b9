// The PNG extractor's metadata: the ICC profile, EXIF and XMP wherever the file holds them,
// known at opening from the chunk headers, their bytes given whole when asked for; blocks
// libpng would drop without a word (past its chunk cache, past its size limit, with a CRC
// error) are given whole or refused, never left out.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <cstring>

#include "PictureFixtures.h"
#include "PngTestFiles.h"
#include "tessik/Error.h"
#include "tessik/MetadataPayloads.h"
#include "velmar/OptionKeys.h"

using namespace velmar::test;

namespace {

velmar::OptionMap withPayloads() {
    velmar::OptionMap options;
    options.set(velmar::keys::kMetadataPayloads, true);
    return options;
}

std::vector<std::string> childNames(const tessik::ImageView& view) {
    std::vector<std::string> names;
    for (const auto& child : view.metadata()->children())
        names.push_back(child->name());
    return names;
}

tessik::MetadataPayloads payloadsOf(const Bytes& file) {
    return tessik::MetadataPayloads::of(openPng(file, withPayloads())->metadata().get());
}

std::string openingError(const Bytes& file, const velmar::OptionMap& options) {
    try {
        openPng(file, options);
    } catch (const tessik::Error& error) {
        return error.what();
    }
    return "no error";
}

// A small picture with its metadata before or after the image data.
Bytes pictureWith(const MetadataChunks& metadata, bool after) {
    PngPicture picture{12, 9, 3, 8, rgbPattern(12, 9), metadata};
    picture.metadataAfterImage = after;
    return makePng(picture);
}

constexpr char kPacketWithNul[] = "<x:xmpmeta xmlns:x='adobe:ns:meta/'>\0padding</x:xmpmeta>";
// RGB samples that do not compress.
Bytes noisyRgb(int width, int height) {
    Bytes samples(static_cast<std::size_t>(width) * height * 3);
    std::uint32_t state = 12345u;
    for (auto& sample : samples) {
        state = state * 1103515245u + 12345u;
        sample = static_cast<std::uint8_t>(state >> 16);
    }
    return samples;
}

const std::string kXmpWithNul(kPacketWithNul, sizeof kPacketWithNul - 1);

TEST(PngMetadata, GivesEveryBlockBeforeOrAfterTheImageDataOnlyWhenAsked) {
    const MetadataChunks all{iccProfile(), exifWithOrientation(6), xmpPacket()};
    for (const bool after : {false, true}) {
        SCOPED_TRACE(after ? "after" : "before");
        const Bytes file = pictureWith(all, after);
        const auto presence = openPng(file);
        EXPECT_EQ(childNames(*presence), (std::vector<std::string>{"ICCP", "EXIF", "XMP"}));
        for (const auto& node : presence->metadata()->children())
            EXPECT_EQ(node->value(), nullptr) << node->name();
        const auto blocks = payloadsOf(file);
        EXPECT_EQ(blocks.icc, all.iccp);
        EXPECT_EQ(blocks.exif, all.exif);
        EXPECT_EQ(blocks.xmp, all.xmp);
    }
}

TEST(PngMetadata, ListsOnlyTheBlocksTheFileHas) {
    EXPECT_EQ(childNames(*openPng(pictureWith({}, false))), std::vector<std::string>{});
    EXPECT_EQ(childNames(*openPng(pictureWith({"", exifWithOrientation(1), ""}, true))),
              std::vector<std::string>{"EXIF"});
    EXPECT_EQ(childNames(*openPng(pictureWith({iccProfile(), "", xmpPacket()}, false))),
              (std::vector<std::string>{"ICCP", "XMP"}));
}

// Opening reads metadata from the chunks alone: image data that cannot be decoded does not
// stand in its way, and fails only the read.
TEST(PngMetadata, IsKnownAtOpeningWithoutDecodingTheImage) {
    std::vector<Chunk> chunks =
        chunksOf(pictureWith({iccProfile(), exifWithOrientation(8), xmpPacket()}, true));
    for (auto& chunk : chunks) {
        if (chunk.type == "IDAT")
            chunk.data.assign(chunk.data.size(), '\x55');
    }
    const auto view = openPng(assemble(chunks), withPayloads());
    EXPECT_EQ(tessik::MetadataPayloads::of(view->metadata().get()).exif, exifWithOrientation(8));
    EXPECT_THROW(readAll(*view), tessik::Error);
}

// A random-access source over memory that counts the bytes read from it.
class CountingSource final : public tessik::RandomAccess {
public:
    explicit CountingSource(Bytes bytes) : m_bytes(std::move(bytes)) {}
    tessik::FlagSet<tessik::StreamAccessCapability> capabilities() const override {
        return tessik::StreamAccessCapability::READ;
    }
    void close() override {}
    void flush() override {}
    std::uint64_t size() override { return m_bytes.size(); }
    std::uint64_t readAt(std::uint64_t offset, std::uint64_t count, void* dst) override {
        const std::uint64_t n =
            offset < m_bytes.size() ? std::min(count, m_bytes.size() - offset) : 0;
        std::memcpy(dst, m_bytes.data() + offset, n);
        bytesRead += n;
        return n;
    }
    std::uint64_t writeAt(std::uint64_t, std::uint64_t, const void*) override { return 0; }
    std::string description() const override { return "counted memory"; }

    std::uint64_t bytesRead = 0;

private:
    Bytes m_bytes;
};

// Opening walks past the image data, metadata after it included, reading little of it: a
// large file whose IDAT chunks are libpng's 8 KiB ones.
TEST(PngMetadata, OpeningReadsLittleOfTheImageData) {
    PngPicture picture{1024, 1024, 3, 8, noisyRgb(1024, 1024), {"", "", xmpPacket()}};
    picture.metadataAfterImage = true;
    const Bytes file = makePng(picture);
    ASSERT_GT(file.size(), 3'000'000u);
    const auto source = std::make_shared<CountingSource>(file);
    const auto view = pngPlugin().extractor->createExtractor(source, "PNG", withPayloads());
    EXPECT_EQ(tessik::MetadataPayloads::of(view->metadata().get()).xmp, xmpPacket());
    EXPECT_LT(source->bytesRead, file.size() / 10);
}

// The XMP packet in each text chunk writers use for it, compressed or not, before or after
// the image data, every byte of it (NUL included).
TEST(PngMetadata, GivesTheXmpPacketOfEveryTextChunkKindWhole) {
    const Bytes plain = makePng({12, 9, 3, 8, rgbPattern(12, 9), {}});
    const std::pair<const char*, Chunk> cases[] = {
        {"iTXt", itxtChunk(kXmpKey, kXmpWithNul, false)},
        {"compressed iTXt", itxtChunk(kXmpKey, kXmpWithNul, true)},
        {"zTXt", ztxtChunk(kXmpKey, kXmpWithNul)},
        {"tEXt", textChunk(kXmpKey, kXmpWithNul)},
    };
    for (const auto& [name, chunk] : cases) {
        for (const char* before : {"IDAT", "IEND"}) {
            SCOPED_TRACE(fmt::format("{} before {}", name, before));
            const Bytes file = withChunks(plain, {chunk}, before);
            EXPECT_EQ(childNames(*openPng(file)), std::vector<std::string>{"XMP"});
            EXPECT_EQ(payloadsOf(file).xmp, kXmpWithNul);
        }
    }
    // Text of other keywords is not XMP; the first XMP chunk is the one given.
    const Bytes others = withChunks(
        plain,
        {textChunk("Comment", "XML:com.adobe.xmp"), itxtChunk("XML:com.adobe.xmpX", "no", false),
         itxtChunk(kXmpKey, "first", false), itxtChunk(kXmpKey, "second", false)},
        "IDAT");
    EXPECT_EQ(payloadsOf(others).xmp, "first");
}

TEST(PngMetadata, GivesExifWithoutTheHeaderSomeWritersPutInEXif) {
    const Bytes plain = makePng({12, 9, 3, 8, rgbPattern(12, 9), {}});
    const Bytes file =
        withChunks(plain, {exifChunk(std::string("Exif\0\0", 6) + exifWithOrientation(6))}, "IDAT");
    EXPECT_EQ(payloadsOf(file).exif, exifWithOrientation(6));
}

// Regression: libpng keeps no more than 1000 ancillary chunks (its chunk cache), so an XMP
// packet after 999 other text chunks was dropped without a word.
TEST(PngMetadata, FindsAnXmpPacketAfterAThousandTextChunks) {
    std::vector<Chunk> texts(1000, textChunk("Comment", "a remark"));
    texts.push_back(itxtChunk(kXmpKey, xmpPacket(), false));
    const Bytes file = withChunks(makePng({12, 9, 3, 8, rgbPattern(12, 9), {}}), texts, "IEND");
    EXPECT_EQ(childNames(*openPng(file)), std::vector<std::string>{"XMP"});
    EXPECT_EQ(payloadsOf(file).xmp, xmpPacket());
}

// Regression: libpng inflates no chunk past 8000000 bytes, so a larger compressed packet or
// profile was dropped without a word. Both are given whole, up to 128 MiB; so is a chunk
// larger than that as stored, and the picture still reads.
TEST(PngMetadata, GivesLargeBlocksWhole) {
    std::string packet = xmpPacket();
    while (packet.size() < 9'000'000)
        packet += fmt::format("<!-- {} -->", packet.size());
    std::string profile = iccProfile();
    profile.resize(100'000'000, '\0');
    for (int i = 0; i < 4; ++i)
        profile[static_cast<std::size_t>(i)] = static_cast<char>(100'000'000 >> (24 - 8 * i));
    const std::string exif = exifWithOrientation(1) + std::string(9'000'000, '\0');
    const Bytes plain = makePng({12, 9, 3, 8, rgbPattern(12, 9), {}});
    const Bytes file = withChunks(
        plain, {iccpChunk(profile), itxtChunk(kXmpKey, packet, true), exifChunk(exif)}, "IDAT");
    const auto view = openPng(file, withPayloads());
    const auto blocks = tessik::MetadataPayloads::of(view->metadata().get());
    EXPECT_TRUE(blocks.icc == profile);
    EXPECT_TRUE(blocks.xmp == packet);
    EXPECT_TRUE(blocks.exif == exif);
    EXPECT_EQ(readAll(*view), readAll(*openPng(plain)));
}

// A block past the cap (a zlib bomb) is listed, and refused when its bytes are asked for.
TEST(PngMetadata, RefusesACompressedBlockPastTheCapWhenItsBytesAreAsked) {
    const std::string bomb(std::size_t{129} << 20, '\0');
    const Bytes file =
        withChunks(makePng({12, 9, 3, 8, rgbPattern(12, 9), {}}), {iccpChunk(bomb)}, "IDAT");
    EXPECT_EQ(childNames(*openPng(file)), std::vector<std::string>{"ICCP"});
    EXPECT_EQ(openingError(file, withPayloads()),
              "PNG iCCP chunk at offset 33: inflates to more than 134217728 bytes");
}

// Regression: libpng drops an ancillary chunk whose CRC does not match with a warning no one
// sees. The block is listed, and refused when its bytes are asked for.
TEST(PngMetadata, RefusesABlockWhoseCrcDoesNotMatchWhenItsBytesAreAsked) {
    const Bytes plain = makePng({12, 9, 3, 8, rgbPattern(12, 9), {}});
    std::vector<Chunk> chunks = chunksOf(plain);
    Bytes file = assemble({chunks[0]});
    const Bytes damaged = chunkBytes(exifChunk(exifWithOrientation(6)), 1);
    file.insert(file.end(), damaged.begin(), damaged.end());
    for (std::size_t i = 1; i < chunks.size(); ++i) {
        const Bytes rest = chunkBytes(chunks[i]);
        file.insert(file.end(), rest.begin(), rest.end());
    }
    EXPECT_EQ(childNames(*openPng(file)), std::vector<std::string>{"EXIF"});
    EXPECT_EQ(openingError(file, withPayloads()),
              "PNG eXIf chunk at offset 33 is damaged: its CRC does not match");
}

// Blocks that cannot be given whole refuse the opening that asks for them, each with the
// chunk named.
TEST(PngMetadata, RefusesBlocksThatCannotBeGivenWhole) {
    const Bytes plain = makePng({12, 9, 3, 8, rgbPattern(12, 9), {}});
    const std::string compressed = zlibCompressed(iccProfile());
    const std::pair<Chunk, const char*> cases[] = {
        {{"iCCP", std::string("icc\0\0", 5) + compressed.substr(0, compressed.size() / 2)},
         "PNG iCCP chunk at offset 33: compressed data cut short"},
        {{"iCCP", std::string("icc\0\0", 5) + std::string(40, 'x')},
         "PNG iCCP chunk at offset 33: compressed data damaged"},
        {{"iCCP", "no terminated name"}, "PNG iCCP chunk at offset 33 is malformed"},
        {{"iCCP", std::string("icc\0\1", 5) + compressed},
         "PNG iCCP chunk at offset 33 is malformed"},
        {{"iTXt", std::string(kXmpKey) + std::string("\0\2\0\0\0x", 6)},
         "PNG iTXt chunk at offset 33 is malformed"},
        {{"iTXt", std::string(kXmpKey) + std::string("\0\0\0", 3)},
         "PNG iTXt chunk at offset 33 is malformed"},
    };
    for (const auto& [chunk, message] : cases) {
        SCOPED_TRACE(message);
        const Bytes file = withChunks(plain, {chunk}, "IDAT");
        EXPECT_EQ(childNames(*openPng(file)).size(), 1u);
        EXPECT_EQ(openingError(file, withPayloads()), message);
    }
    // A metadata chunk the file cuts short.
    const Bytes after = pictureWith({"", "", xmpPacket()}, true);
    const Bytes cut(after.begin(), after.end() - 40);
    EXPECT_THAT(
        openingError(cut, withPayloads()),
        ::testing::MatchesRegex("PNG file cut short inside its iTXt chunk at offset [0-9]+"));
    EXPECT_EQ(childNames(*openPng(cut)), std::vector<std::string>{"XMP"});
}

}  // namespace
