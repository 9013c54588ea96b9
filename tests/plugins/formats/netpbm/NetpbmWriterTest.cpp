// The writer: the exact bytes of each format, round trips through the extractor, strips of
// about 1 MiB with the header in the first write, metadata left out with a notice, and the
// same files as libwebp's dwebp writes from a WebP picture.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ExpectThrow.h"
#include "NetpbmTestSupport.h"
#include "PictureFixtures.h"
#include "ProcessRunner.h"
#include "TempDir.h"
#include "WebPFixtures.h"
#include "tessik/Error.h"
#include "tessik/MetadataPayloads.h"
#include "velmar/OptionKeys.h"

using namespace velmar::test;

namespace {

std::string pamHeader(std::uint64_t w, std::uint64_t h, int depth, const char* type) {
    return "P7\nWIDTH " + std::to_string(w) + "\nHEIGHT " + std::to_string(h) + "\nDEPTH " +
           std::to_string(depth) + "\nMAXVAL 255\nTUPLTYPE " + type + "\nENDHDR\n";
}

// Each format's bytes for one-pixel pictures of every channel count: PGM keeps the luma of
// colour (ITU-R BT.601, rounded), PPM repeats grey and drops alpha, PAM and RAW keep the
// input's own samples.
TEST(NetpbmWriter, WritesTheExactBytesOfEachFormat) {
    NetpbmPlugin netpbm;
    const std::string pgm = "P5\n1 1\n255\n", ppm = "P6\n1 1\n255\n";
    const struct {
        Bytes pixel;
        const char* format;
        Bytes file;
    } cases[] = {
        {{50}, "PGM", fileOf(pgm, {50})},
        {{50}, "PPM", fileOf(ppm, {50, 50, 50})},
        {{50}, "PAM", fileOf(pamHeader(1, 1, 1, "GRAYSCALE"), {50})},
        {{50}, "RAW", {50}},
        {{50, 9}, "PGM", fileOf(pgm, {50})},
        {{50, 9}, "PPM", fileOf(ppm, {50, 50, 50})},
        {{50, 9}, "PAM", fileOf(pamHeader(1, 1, 2, "GRAYSCALE_ALPHA"), {50, 9})},
        {{50, 9}, "RAW", {50, 9}},
        {{255, 0, 0}, "PGM", fileOf(pgm, {76})},
        {{0, 255, 0}, "PGM", fileOf(pgm, {150})},
        {{0, 0, 255}, "PGM", fileOf(pgm, {29})},
        {{1, 2, 3}, "PPM", fileOf(ppm, {1, 2, 3})},
        {{1, 2, 3}, "PAM", fileOf(pamHeader(1, 1, 3, "RGB"), {1, 2, 3})},
        {{1, 2, 3}, "RAW", {1, 2, 3}},
        {{255, 255, 255, 9}, "PGM", fileOf(pgm, {255})},
        {{1, 2, 3, 9}, "PPM", fileOf(ppm, {1, 2, 3})},
        {{1, 2, 3, 9}, "PAM", fileOf(pamHeader(1, 1, 4, "RGB_ALPHA"), {1, 2, 3, 9})},
        {{1, 2, 3, 9}, "RAW", {1, 2, 3, 9}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.pixel.size()) + " samples as " + c.format);
        Bytes pixel = c.pixel;
        const auto channels = static_cast<std::uint32_t>(pixel.size());
        EXPECT_EQ(netpbm.write(pictureOf(pixel, 1, 1, channels), c.format), c.file);
    }
    Bytes pixels = everyValue(3 * 2);
    EXPECT_EQ(netpbm.write(pictureOf(pixels, 3, 2, 1), "PGM"), fileOf("P5\n3 2\n255\n", pixels));
}

// What each format keeps comes back through the extractor: PAM every picture as it is,
// PPM its colour, PGM its grey.
TEST(NetpbmWriter, RoundTripsEveryFormatAndChannelCount) {
    NetpbmPlugin netpbm;
    const std::uint64_t w = 37, h = 23;
    for (std::uint32_t channels = 1; channels <= 4; ++channels) {
        SCOPED_TRACE(channels);
        Bytes pixels = everyValue(w * h * channels, channels);
        const auto picture = pictureOf(pixels, w, h, channels);
        const bool alpha = channels == 2 || channels == 4;
        const std::uint32_t colour = alpha ? channels - 1 : channels;

        EXPECT_EQ(readAll(*netpbm.open(netpbm.write(picture, "PAM"), "PAM")), pixels);
        EXPECT_EQ(netpbm.write(picture, "RAW"), pixels);

        Bytes rgb;
        for (std::uint64_t i = 0; i < w * h; ++i) {
            for (std::uint32_t c = 0; c < 3; ++c)
                rgb.push_back(pixels[i * channels + (colour == 3 ? c : 0)]);
        }
        EXPECT_EQ(readAll(*netpbm.open(netpbm.write(picture, "PPM"), "PPM")), rgb);
        if (colour == 1) {
            Bytes grey;
            for (std::uint64_t i = 0; i < w * h; ++i)
                grey.push_back(pixels[i * channels]);
            EXPECT_EQ(readAll(*netpbm.open(netpbm.write(picture, "PGM"), "PGM")), grey);
        }
    }
    // Colour whose three samples agree is its own grey.
    Bytes greyish;
    for (const std::uint8_t value : everyValue(w * h))
        greyish.insert(greyish.end(), {value, value, value});
    const Bytes grey = netpbm.write(pictureOf(greyish, w, h, 3), "PGM");
    EXPECT_EQ(readAll(*netpbm.open(grey, "PGM")), everyValue(w * h));
}

// A memory stream that records the size of every write.
class RecordingStream final : public tessik::MemoryStreamAccess {
public:
    std::uint64_t write(std::uint64_t count, const void* src) override {
        writes.push_back(count);
        return MemoryStreamAccess::write(count, src);
    }
    std::vector<std::uint64_t> writes;
};

// A large picture leaves in strips of at most about 1 MiB, the header in the first; a small
// one in one write.
TEST(NetpbmWriter, WritesInStripsWithTheHeaderInTheFirst) {
    NetpbmPlugin netpbm;
    const std::uint64_t w = 1500, h = 700;
    Bytes pixels = everyValue(w * h * 4);
    const std::uint64_t sampleBytes = w * h * 3;
    const auto stream = std::make_shared<RecordingStream>();
    netpbm.writer().createWriter(pictureOf(pixels, w, h, 4), stream, "PPM", {})->write();
    const std::string header = "P6\n1500 700\n255\n";
    ASSERT_EQ(stream->bytes().size(), header.size() + sampleBytes);
    EXPECT_TRUE(std::equal(header.begin(), header.end(), stream->bytes().begin()));
    EXPECT_GT(stream->writes.front(), header.size());
    EXPECT_GE(stream->writes.size(), sampleBytes / (1 << 20));
    EXPECT_LE(stream->writes.size(), sampleBytes / (1 << 19));
    for (const std::uint64_t size : stream->writes)
        EXPECT_LE(size, (1u << 20) + header.size());
    EXPECT_EQ(readAll(*netpbm.open(stream->bytes(), "PPM")).size(), sampleBytes);

    Bytes small = everyValue(40 * 30 * 2);
    const auto one = std::make_shared<RecordingStream>();
    netpbm.writer().createWriter(pictureOf(small, 40, 30, 2), one, "PAM", {})->write();
    EXPECT_EQ(one->writes.size(), 1u);
}

// A stream that takes one byte less than it is given.
class ShortStream final : public tessik::MemoryStreamAccess {
public:
    std::uint64_t write(std::uint64_t count, const void* src) override {
        return MemoryStreamAccess::write(count - 1, src);
    }
    std::string description() const override { return "a full disk"; }
};

TEST(NetpbmWriter, AShortWriteFails) {
    NetpbmPlugin netpbm;
    Bytes pixels = everyValue(4 * 4 * 3);
    const auto writer = netpbm.writer().createWriter(pictureOf(pixels, 4, 4, 3),
                                                     std::make_shared<ShortStream>(), "PPM", {});
    EXPECT_THROW_EXACT(writer->write(), tessik::Error, "Cannot write a full disk");
}

// Netpbm files hold no metadata: each block the host asks for is left out with a notice, the
// picture written all the same; without the key, nothing is said.
TEST(NetpbmWriter, SaysWhichMetadataBlocksItLeavesOut) {
    NetpbmPlugin netpbm;
    Bytes pixels = everyValue(4 * 2 * 4);
    const auto picture = pictureOf(pixels, 4, 2, 4);
    tessik::MetadataPayloads blocks;
    blocks.icc = iccProfile();
    blocks.exif = exifWithOrientation(6);
    blocks.xmp = xmpPacket();
    picture->setMetadata(blocks.toTree());
    const struct {
        const char* format;
        const char* choice;  // null: the key is not given
        std::vector<std::string> notices;
    } cases[] = {
        {"PPM", nullptr, {}},
        {"PPM", "none", {}},
        // "all" asks for what the format holds, which is nothing: no word of it.
        {"PPM", "all", {}},
        {"PPM",
         "icc,exif,xmp",
         {"ICC profile left out: PPM files hold no metadata",
          "EXIF left out: PPM files hold no metadata", "XMP left out: PPM files hold no metadata"}},
        {"PGM",
         "xmp, icc",
         {"ICC profile left out: PGM files hold no metadata",
          "XMP left out: PGM files hold no metadata"}},
        {"PAM", "exif", {"EXIF left out: PAM files hold no metadata"}},
        {"RAW", "icc", {"ICC profile left out: raw files hold no metadata"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.format) + " " + (c.choice ? c.choice : "(no key)"));
        velmar::OptionMap options;
        if (c.choice != nullptr)
            options.set(velmar::keys::kMetadataWrite, c.choice);
        const auto stream = std::make_shared<tessik::MemoryStreamAccess>();
        const auto writer = netpbm.writer().createWriter(picture, stream, c.format, options);
        writer->write();
        EXPECT_EQ(writer->notices(), c.notices);
        EXPECT_EQ(stream->bytes(), netpbm.write(picture, c.format));
    }
    EXPECT_THROW_EXACT(
        netpbm.writer().createWriter(picture, std::make_shared<tessik::MemoryStreamAccess>(), "PPM",
                                     velmar::OptionMap().set(velmar::keys::kMetadataWrite, "gps")),
        tessik::Error, "Unknown metadata choice 'gps': use all, none or icc, exif, xmp");
}

TEST(NetpbmWriter, WritesToAPath) {
    NetpbmPlugin netpbm;
    TempDir dir;
    Bytes pixels = everyValue(5 * 3 * 2);
    const auto picture = pictureOf(pixels, 5, 3, 2);
    netpbm.writer().createWriter(picture, dir.file("out.pam"), "PAM", {})->write();
    EXPECT_EQ(readBytes(dir.file("out.pam")), netpbm.write(picture, "PAM"));
}

// A WebP picture, read by the WebP plugin and written by this one, gives the bytes dwebp
// writes for it (-nofancy: the WebP extractor's simple upsampling): PPM always, PAM with
// alpha.
TEST(NetpbmWriter, WritesWhatDwebpWritesForAWebPPicture) {
    if (std::string(VELMAR_DWEBP).empty())
        GTEST_SKIP() << "dwebp not found (Debian package webp)";
    NetpbmPlugin netpbm;
    velmar::PluginLoader loader;
    const auto webp = loader.load(pluginPath("velmar-WebP"));
    TempDir dir;
    const struct {
        const char* name;
        EncodeSettings settings;
    } cases[] = {
        {"lossy", {false, false}},
        {"lossy with alpha", {false, true}},
        {"lossless", {true, false}},
        {"lossless with alpha", {true, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir.file("made.webp");
        writeBytes(file, makeWebP(37, 21, c.settings));
        const auto picture = webp->extractor->createExtractor(file, "WEBP", {});
        std::vector<std::string> formats = {"ppm"};
        if (c.settings.alpha)
            formats.emplace_back("pam");
        for (const auto& format : formats) {
            const std::string theirs = dir.file("theirs." + format);
            ASSERT_EQ(
                runProcess({VELMAR_DWEBP, "-quiet", "-nofancy", file, "-" + format, "-o", theirs})
                    .status,
                0);
            EXPECT_EQ(netpbm.write(picture, format == "ppm" ? "PPM" : "PAM"), readBytes(theirs))
                << format;
        }
    }
}

}  // namespace
