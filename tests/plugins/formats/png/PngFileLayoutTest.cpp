// The layout the PNG extractor reports ("file.layout"): every chunk in file order with its
// payload's offset and declared size, the coding, the stored bit depth, whether the file is
// complete, and an APNG's loop count and frame durations.
#include <gtest/gtest.h>

#include "PictureFixtures.h"
#include "PngTestFiles.h"
#include "tessik/FileLayoutExtension.h"
#include "velmar/OptionKeys.h"

using namespace velmar::test;

namespace {

tessik::FileLayout layoutOf(const Bytes& file) {
    velmar::OptionMap options;
    options.set(velmar::keys::kFileLayout, true);
    const auto extension = std::dynamic_pointer_cast<tessik::FileLayoutExtension>(
        openPng(file, options)->extension(tessik::kFileLayoutExtensionId));
    if (!extension)
        throw std::runtime_error("no file layout");
    return extension->layout();
}

// The chunks of a whole file as the layout names them, counted independently.
std::vector<tessik::FileChunk> expectedChunks(const Bytes& file) {
    std::vector<tessik::FileChunk> chunks;
    std::uint64_t at = 8;
    for (const Chunk& chunk : chunksOf(file)) {
        chunks.push_back({chunk.type, at + 8, chunk.data.size()});
        at += 12 + chunk.data.size();
    }
    return chunks;
}

void expectSameChunks(const std::vector<tessik::FileChunk>& actual,
                      const std::vector<tessik::FileChunk>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(actual[i].id, expected[i].id);
        EXPECT_EQ(actual[i].offset, expected[i].offset);
        EXPECT_EQ(actual[i].size, expected[i].size);
    }
}

TEST(PngFileLayout, ListsEveryChunkInFileOrder) {
    PngPicture picture{30, 20, 4, 16, {}, {iccProfile(), exifWithOrientation(6), xmpPacket()}};
    picture.samples.assign(30 * 20 * 8, 0x5a);
    picture.metadataAfterImage = true;
    const Bytes file = makePng(picture);
    const tessik::FileLayout layout = layoutOf(file);
    expectSameChunks(layout.chunks, expectedChunks(file));
    EXPECT_EQ(layout.chunks.front().id, "IHDR");
    EXPECT_EQ(layout.chunks.back().id, "IEND");
    EXPECT_EQ(layout.fileSize, file.size());
    EXPECT_EQ(layout.coding, "deflate");
    EXPECT_EQ(layout.bitDepth, 16u);
    EXPECT_TRUE(layout.complete);
    EXPECT_FALSE(layout.animated);
    EXPECT_EQ(layout.frameCount(), 1u);
}

TEST(PngFileLayout, GivesTheStoredBitDepth) {
    for (const int depth : {1, 2, 4, 8}) {
        RawPng png;
        png.width = 9;
        png.height = 3;
        png.colourType = PNG_COLOR_TYPE_PALETTE;
        png.bitDepth = depth;
        png.palette = paletteOf(2);
        png.rows = variedRows(png, 2);
        EXPECT_EQ(layoutOf(writeRawPng(png)).bitDepth, static_cast<std::uint32_t>(depth));
    }
}

// A file that ends before its IEND chunk: not complete, its chunks as far as it goes, the
// last as its header declares it.
TEST(PngFileLayout, SaysAFileCutShortIsNotComplete) {
    const Bytes file = makePng({40, 30, 3, 8, rgbPattern(40, 30), {}});
    const std::vector<tessik::FileChunk> whole = expectedChunks(file);
    const tessik::FileChunk& data = whole.at(1);
    ASSERT_EQ(data.id, "IDAT");
    const Bytes cut(file.begin(), file.begin() + static_cast<long>(data.offset + 10));
    const tessik::FileLayout layout = layoutOf(cut);
    EXPECT_FALSE(layout.complete);
    EXPECT_EQ(layout.fileSize, cut.size());
    expectSameChunks(layout.chunks, {whole[0], whole[1]});

    const Bytes withoutEnd(file.begin(), file.end() - 12);
    EXPECT_FALSE(layoutOf(withoutEnd).complete);
    expectSameChunks(layoutOf(withoutEnd).chunks,
                     std::vector<tessik::FileChunk>(whole.begin(), whole.end() - 1));
}

std::string be32(std::uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
            static_cast<char>(v)};
}

std::string be16(std::uint32_t v) {
    return {static_cast<char>(v >> 8), static_cast<char>(v)};
}

// An fcTL chunk of a whole-canvas frame shown for numerator/denominator seconds.
Chunk frameControl(std::uint32_t sequence, std::uint32_t numerator, std::uint32_t denominator) {
    return {"fcTL", be32(sequence) + be32(8) + be32(6) + be32(0) + be32(0) + be16(numerator) +
                        be16(denominator) + std::string(2, '\0')};
}

TEST(PngFileLayout, GivesTheLoopCountAndFrameDurationsOfAnAnimation) {
    const Bytes still = makePng({8, 6, 3, 8, rgbPattern(8, 6), {}});
    std::vector<Chunk> chunks = chunksOf(still);
    ASSERT_EQ(chunks[1].type, "IDAT");
    const std::string frame = chunks[1].data;
    const std::vector<Chunk> animation = {
        chunks[0],
        {"acTL", be32(2) + be32(3)},
        frameControl(0, 1, 10),  // 100 ms
        chunks[1],
        frameControl(1, 50, 0),  // denominator 0: hundredths, 500 ms
        {"fdAT", be32(2) + frame},
        chunks.back(),
    };
    const Bytes file = assemble(animation);
    const tessik::FileLayout layout = layoutOf(file);
    EXPECT_TRUE(layout.animated);
    EXPECT_EQ(layout.loopCount, 3u);
    EXPECT_EQ(layout.frameDurations, (std::vector<std::uint32_t>{100, 500}));
    EXPECT_EQ(layout.frameCount(), 2u);
    // The picture read is the default image.
    int channels = 0;
    EXPECT_EQ(readAll(*openPng(file)), libpngPixels(still, channels));
}

}  // namespace
