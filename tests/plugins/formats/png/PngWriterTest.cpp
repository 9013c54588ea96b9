// The PNG writer through the loaded plugin: what libpng reads back from its files, the
// compression it keeps (zlib level 2, the Up filter, IDAT chunks of 128 KiB, writes of about
// 256 KiB), its one option, its call order and its failures.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "ExpectThrow.h"
#include "FlakyStream.h"
#include "PictureFixtures.h"
#include "PngWriterTestSupport.h"
#include "TempDir.h"
#include "tessik/Error.h"
#include "velmar/Exceptions.h"

using namespace velmar::test;

namespace {

TEST(PngWriter, WritesWhatLibpngReadsBackForEveryChannelCount) {
    for (const std::uint32_t channels : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE(channels);
        Bytes pixels = noisySamples(37 * 23 * channels);
        const Written written = writePng(pictureView(pixels, 37, 23, channels));
        const PngPicture back = readPngFile(written.file);
        EXPECT_EQ(back.width, 37);
        EXPECT_EQ(back.height, 23);
        EXPECT_EQ(back.channels, static_cast<int>(channels));
        EXPECT_EQ(back.bitDepth, 8);
        EXPECT_EQ(back.samples, pixels);
        EXPECT_TRUE(written.notices.empty());
    }
}

// A picture larger than one strip of input, read back whole by libpng and by the plugin.
TEST(PngWriter, WritesAPictureOfManyStripsWhole) {
    Bytes pixels = noisySamples(700 * 500 * 4);
    const Written written = writePng(pictureView(pixels, 700, 500, 4));
    EXPECT_EQ(readPngFile(written.file).samples, pixels);
    EXPECT_EQ(readAll(*openPng(written.file)), pixels);
}

// Four samples said to be RGB without alpha are written as RGB.
TEST(PngWriter, WritesNoAlphaTheInputDoesNotHave) {
    Bytes pixels = noisySamples(5 * 4 * 4);
    auto view = pictureView(pixels, 5, 4, 4);
    auto properties = tessik::ImageProperties::fromDataType(view->dataType());
    properties->imageInfo().setInterpretation(tessik::ImageInterpretation::RGB);
    properties->imageInfo().setAlpha(false);
    view->setProperties(properties);
    const PngPicture back = readPngFile(writePng(view).file);
    ASSERT_EQ(back.channels, 3);
    for (std::size_t i = 0; i < 20; ++i)
        EXPECT_TRUE(std::equal(pixels.begin() + static_cast<long>(i * 4),
                               pixels.begin() + static_cast<long>(i * 4 + 3),
                               back.samples.begin() + static_cast<long>(i * 3)));
}

// The concatenated IDAT payloads of a file.
std::string imageData(const Bytes& file) {
    std::string data;
    for (const Chunk& chunk : chunksOf(file)) {
        if (chunk.type == "IDAT")
            data += chunk.data;
    }
    return data;
}

// zlib level 2 (FLEVEL 1 in the stream header), the Up filter on every row, IDAT chunks of
// 128 KiB: the settings the tool's figures were measured with.
TEST(PngWriter, CompressesAtLevelTwoWithTheUpFilterInChunksOf128KiB) {
    const std::uint64_t width = 300, height = 400;
    Bytes pixels = noisySamples(width * height * 3);
    const Bytes file = writePng(pictureView(pixels, width, height, 3)).file;
    std::vector<std::size_t> sizes;
    for (const Chunk& chunk : chunksOf(file)) {
        if (chunk.type == "IDAT")
            sizes.push_back(chunk.data.size());
    }
    ASSERT_GE(sizes.size(), 2u);
    for (std::size_t i = 0; i + 1 < sizes.size(); ++i)
        EXPECT_EQ(sizes[i], 131072u);
    const std::string data = imageData(file);
    EXPECT_EQ((static_cast<std::uint8_t>(data[1]) >> 6), 1);  // FLEVEL: zlib levels 2 to 5
    const std::string filtered = zlibInflated(data, height * (1 + width * 3));
    ASSERT_EQ(filtered.size(), height * (1 + width * 3));
    for (std::uint64_t y = 0; y < height; ++y)
        ASSERT_EQ(filtered[y * (1 + width * 3)], 2) << "row " << y;  // Up
}

// libpng's output leaves in writes of about 256 KiB, not in its own small pieces.
TEST(PngWriter, GathersTheOutputIntoLargeWrites) {
    struct RecordingStream final : tessik::MemoryStreamAccess {
        std::uint64_t write(std::uint64_t count, const void* src) override {
            sizes.push_back(count);
            return MemoryStreamAccess::write(count, src);
        }
        std::vector<std::uint64_t> sizes;
    };
    Bytes pixels = noisySamples(600 * 500 * 4);
    const auto stream = std::make_shared<RecordingStream>();
    const Bytes file = writePng(pictureView(pixels, 600, 500, 4), {}, stream).file;
    ASSERT_GE(stream->sizes.size(), 3u);
    for (std::size_t i = 0; i + 1 < stream->sizes.size(); ++i) {
        EXPECT_GE(stream->sizes[i], 128u * 1024) << i;
        EXPECT_LE(stream->sizes[i], 256u * 1024) << i;
    }
    EXPECT_EQ(readPngFile(file).samples, pixels);
}

TEST(PngWriter, TakesTheCompressionLevelFromItsCreationOptions) {
    Bytes pixels = rgbPattern(200, 150);
    const auto sizeAt = [&](int level) {
        velmar::OptionMap options;
        options.set("png.compression_level", level);
        const Bytes file = writePng(pictureView(pixels, 200, 150, 3), options).file;
        EXPECT_EQ(readPngFile(file).samples, pixels) << level;
        return file.size();
    };
    EXPECT_GT(sizeAt(0), pixels.size());  // stored, not compressed
    EXPECT_LT(sizeAt(9), sizeAt(1));
    for (const int level : {-1, 10}) {
        velmar::OptionMap options;
        options.set("png.compression_level", level);
        EXPECT_THROW_EXACT(writePng(pictureView(pixels, 200, 150, 3), options), tessik::Error,
                           "png.compression_level must be between 0 and 9");
    }
    velmar::OptionMap text;
    text.set("png.compression_level", "9");
    EXPECT_THROW(writePng(pictureView(pixels, 200, 150, 3), text), tessik::Error);
}

// setOption knows no option, and keeps the family's call order and texts.
TEST(PngWriter, RefusesOptionsAndCallsOutOfOrder) {
    Bytes pixels = noisySamples(4 * 4 * 3);
    auto& plugin = *pngPlugin().writer;
    const auto writer = plugin.createWriter(
        pictureView(pixels, 4, 4, 3), std::make_shared<tessik::MemoryStreamAccess>(), "PNG", {});
    EXPECT_EQ(writer->pluginName(), "png_plugin");
    EXPECT_EQ(writer->pluginVersion(), "1.0.0");
    for (const char* name : {"quality", "lossless", "png.compression_level"}) {
        EXPECT_THROW_EXACT(writer->setOption(name, tessik::VariantDataValue::create(1)),
                           tessik::Error, "Unknown option parameter. Impossible to set option");
    }
    EXPECT_THROW_EXACT(writer->writeData(), velmar::EncodingError,
                       "Writing data whereas header has not been written yet.");
    writer->writeInit();
    EXPECT_THROW_EXACT(writer->setOption("quality", tessik::VariantDataValue::create(1)),
                       velmar::EncodingError,
                       "Calling setOption whereas header has already been written.");
    EXPECT_THROW_EXACT(writer->writeInit(), velmar::EncodingError,
                       "Calling writeInit() whereas header has already been written.");
    writer->writeData();
    writer->finish();
}

TEST(PngWriter, FailsWhenTheStreamTakesTooLittleOrBreaks) {
    Bytes pixels = noisySamples(300 * 300 * 3);
    const auto shortStream =
        std::make_shared<FlakyStream>(1000, FlakyStream::Failure::SHORT, 1, true);
    EXPECT_THROW_EXACT(writePng(pictureView(pixels, 300, 300, 3), {}, shortStream), tessik::Error,
                       "Cannot write memory");
    const auto broken = std::make_shared<FlakyStream>(1000, FlakyStream::Failure::THROW, 1, true);
    EXPECT_THROW_EXACT(writePng(pictureView(pixels, 300, 300, 3), {}, broken), tessik::Error,
                       "stream broke");
}

// Given a path, the writer replaces the file once its bytes arrive; refused options leave
// the file as it was.
TEST(PngWriter, WritesToAPathAndLeavesItAloneWhenRefused) {
    TempDir dir;
    const std::string path = dir.file("out.png");
    writeBytes(path, {'o', 'l', 'd'});
    Bytes pixels = noisySamples(8 * 8 * 2);
    velmar::OptionMap bad;
    bad.set("png.compression_level", 12);
    auto& plugin = *pngPlugin().writer;
    EXPECT_THROW(plugin.createWriter(pictureView(pixels, 8, 8, 2), path, "PNG", bad),
                 tessik::Error);
    EXPECT_EQ(readBytes(path), (Bytes{'o', 'l', 'd'}));
    plugin.createWriter(pictureView(pixels, 8, 8, 2), path, "PNG", {})->write();
    EXPECT_EQ(readPngFile(readBytes(path)).samples, pixels);
}

}  // namespace
