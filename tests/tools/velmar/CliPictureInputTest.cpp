// What encode makes of a person's pictures: PNG and JPEG files with their ICC profile, EXIF
// and XMP kept in the WebP file (or left out with --strip), 16-bit PNG scaled to 8 bits with
// rounding, WebP files re-encoded; and decode to PNG giving the metadata back.
#include <fmt/format.h>
#include <gmock/gmock.h>

#include "CliSupport.h"
#include "PictureFixtures.h"

using namespace velmar::test;
using ::testing::HasSubstr;

namespace {

// Three metadata blocks; the EXIF orientation of 6 matters in the JPEG test, where the pixels must
// not be turned.
const MetadataChunks kAll = {iccProfile(), exifWithOrientation(6), xmpPacket()};

// The metadata chunks of a WebP file.
MetadataChunks chunksOf(const std::string& path) {
    const Bytes file = readBytes(path);
    // Read in the order of MetadataChunks' iccp, exif and xmp fields.
    return {webpChunk(file, "ICCP"), webpChunk(file, "EXIF"), webpChunk(file, "XMP ")};
}

void expectChunks(const MetadataChunks& got, const MetadataChunks& want) {
    // Each block is compared on its own, so a failure names the block that differs.
    EXPECT_EQ(got.iccp, want.iccp);
    EXPECT_EQ(got.exif, want.exif);
    EXPECT_EQ(got.xmp, want.xmp);
}

// The picture's samples as RGBA, alpha 255 when it has none.
Bytes asRgba(const Bytes& samples, int channels) {
    Bytes rgba;
    // Steps one pixel at a time. Channels 1 and 2 are grey, without and with alpha; 3 and 4 are
    // RGB and RGBA. For example, grey 77 becomes 77,77,77,255, and grey+alpha 10,200 becomes
    // 10,10,10,200.
    for (std::size_t i = 0; i < samples.size(); i += static_cast<std::size_t>(channels)) {
        const std::uint8_t* s = samples.data() + i;
        const bool grey = channels <= 2;
        rgba.insert(rgba.end(),
                    {s[0], grey ? s[0] : s[1], grey ? s[0] : s[2],
                     channels == 2 || channels == 4 ? s[channels - 1] : std::uint8_t{255}});
    }
    return rgba;
}

// What the plugin decodes a WebP file to, as RGBA.
Bytes decodedRgba(const std::string& path) {
    // Decodes through the WebP plugin directly rather than the tool; the data type's element count
    // gives the number of channels per pixel.
    WebPPlugin webp;
    const auto view = webp.open(path);
    return asRgba(readAll(*view), static_cast<int>(view->dataType().elementCount()));
}

class PictureInput : public ::testing::Test {
protected:
    TempDir dir;
};

TEST_F(PictureInput, APngsIccExifAndXmpAreKeptBeforeOrAfterTheImageData) {
    for (const bool after : {false, true}) {
        SCOPED_TRACE(after ? "after IDAT" : "before IDAT");
        // 40 x 30 pixels, three channels at 8 bits, with all three blocks. `after` places them
        // after the image data instead of before it.
        PngPicture picture{40, 30, 3, 8, rgbPattern(40, 30), kAll, after};
        writeBytes(dir.file("in.png"), makePng(picture));
        const auto run = runTool({"encode", dir.file("in.png"), dir.file("out.webp"), "-lossless"});
        ASSERT_EQ(run.status, 0) << run.err;
        expectChunks(chunksOf(dir.file("out.webp")), kAll);
        // Lossless coding, so the samples come back exactly.
        EXPECT_EQ(decodedPixels(dir.file("out.webp")), picture.samples);
        // The extractor sees them too, and info gives each chunk's size.
        const auto info = runTool({"info", dir.file("out.webp")});
        EXPECT_THAT(info.out, HasSubstr("metadata:       ICCP, EXIF, XMP\n"));
        EXPECT_THAT(info.out, HasSubstr(fmt::format("ICCP {}", kAll.iccp.size())));
        EXPECT_THAT(info.out, HasSubstr(fmt::format("EXIF {}", kAll.exif.size())));
        EXPECT_THAT(info.out, HasSubstr(fmt::format("XMP {}", kAll.xmp.size())));
        // The encode report ends with each block's size.
        EXPECT_THAT(run.err,
                    HasSubstr(fmt::format("; metadata ICCP {}, EXIF {}, XMP {}\n", kAll.iccp.size(),
                                          kAll.exif.size(), kAll.xmp.size())));
    }
}

TEST_F(PictureInput, StripLeavesTheMetadataOut) {
    writeBytes(dir.file("in.png"), makePng({16, 8, 4, 8, rgbaPattern(16, 8, true), kAll}));
    const auto run =
        runTool({"encode", dir.file("in.png"), dir.file("out.webp"), "--strip", "-lossless"});
    ASSERT_EQ(run.status, 0) << run.err;
    // An empty MetadataChunks expects all three blocks absent.
    expectChunks(chunksOf(dir.file("out.webp")), {});
    // A file without metadata is the writer's own, unchanged: a plain VP8L file.
    const Bytes file = readBytes(dir.file("out.webp"));
    // Bytes 12 to 15 are the first chunk's FourCC after the 12-byte RIFF header; VP8L there means
    // no extended header was added.
    EXPECT_EQ(std::string(file.begin() + 12, file.begin() + 16), "VP8L");
}

TEST_F(PictureInput, OnlyTheChunksThePictureHasAreAdded) {
    // Empty strings mark the blocks the picture lacks.
    const MetadataChunks exifOnly = {"", exifWithOrientation(1), ""};
    // 8 x 8 grey, every sample 77.
    writeBytes(dir.file("in.png"), makePng({8, 8, 1, 8, Bytes(64, 77), exifOnly}));
    ASSERT_EQ(runTool({"encode", dir.file("in.png"), dir.file("out.webp")}).status, 0);
    expectChunks(chunksOf(dir.file("out.webp")), exifOnly);
    EXPECT_THAT(runTool({"info", dir.file("out.webp")}).out, HasSubstr("metadata:       EXIF\n"));
}

TEST_F(PictureInput, SixteenBitPngSamplesAreRoundedToEightBits) {
    // Every 16-bit value v becomes round(v * 255 / 65535): the values around each step.
    std::vector<std::uint16_t> values;
    // Every 97th value from 0 to 65475, which is 676 values.
    for (int v = 0; v < 65536; v += 97)
        values.push_back(static_cast<std::uint16_t>(v));
    // Values on both sides of rounding steps, for example 128 and 129 give 0 and 1, 385 and 386
    // give 1 and 2, and 32767 and 32768 give 127 and 128.
    values.insert(values.end(), {128, 129, 385, 386, 32767, 32768, 65407, 65408, 65535});
    // 685 pixels in a single row.
    const int w = static_cast<int>(values.size());
    Bytes samples;
    for (const std::uint16_t v : values) {
        // High byte first, as PNG stores 16-bit samples.
        samples.push_back(static_cast<std::uint8_t>(v >> 8));
        samples.push_back(static_cast<std::uint8_t>(v));
    }
    // Width w, height 1, one channel at 16 bits, no metadata.
    writeBytes(dir.file("deep.png"), makePng({w, 1, 1, 16, samples, {}}));
    const auto run = runTool({"encode", dir.file("deep.png"), dir.file("out.webp"), "-lossless"});
    ASSERT_EQ(run.status, 0) << run.err;
    const Bytes decoded = decodedPixels(dir.file("out.webp"));
    // A grey picture decodes to three equal samples per pixel; only the first of each pixel is
    // checked.
    ASSERT_EQ(decoded.size(), values.size() * 3);
    for (std::size_t i = 0; i < values.size(); ++i) {
        // Adding 32767 before dividing by 65535 rounds to nearest: 32768 gives (8355840 + 32767) /
        // 65535 = 128.
        const auto rounded = static_cast<std::uint8_t>((values[i] * 255u + 32767u) / 65535u);
        ASSERT_EQ(decoded[i * 3], rounded) << "16-bit value " << values[i];
    }
}

TEST_F(PictureInput, SixteenBitColourWithAlphaIsRead) {
    Bytes samples;
    // 5 x 3 pixels x 4 channels = 60 samples, each as two bytes. Multiplying by 13 and 7 and
    // truncating to bytes spreads the values.
    for (int i = 0; i < 5 * 3 * 4; ++i) {
        samples.push_back(static_cast<std::uint8_t>(i * 13));
        samples.push_back(static_cast<std::uint8_t>(i * 7));
    }
    writeBytes(dir.file("deep.png"), makePng({5, 3, 4, 16, samples, {}}));
    const auto run =
        runTool({"encode", dir.file("deep.png"), dir.file("out.webp"), "--exact", "-lossless"});
    ASSERT_EQ(run.status, 0) << run.err;
    // All 60 decoded samples are checked, colour as well as alpha.
    const Bytes decoded = decodedPixels(dir.file("out.webp"));
    ASSERT_EQ(decoded.size(), 5u * 3 * 4);
    for (std::size_t i = 0; i < decoded.size(); ++i) {
        // Rebuilds each 16-bit value from its two bytes, high byte first.
        const unsigned v = samples[i * 2] * 256u + samples[i * 2 + 1];
        ASSERT_EQ(decoded[i], (v * 255u + 32767u) / 65535u) << i;
    }
}

TEST_F(PictureInput, AJpegPhotoIsReadWithItsMetadataAndNotTurned) {
    // An EXIF orientation of 6 is carried along; the pixels stay as stored (cwebp's way).
    JpegPicture photo{48, 32, 3, rgbPattern(48, 32), kAll, 92};
    const Bytes jpeg = makeJpeg(photo);
    writeBytes(dir.file("photo.jpg"), jpeg);
    const auto run =
        runTool({"encode", dir.file("photo.jpg"), dir.file("photo.webp"), "-lossless"});
    ASSERT_EQ(run.status, 0) << run.err;
    expectChunks(chunksOf(dir.file("photo.webp")), kAll);
    WebPPlugin webp;
    const auto view = webp.open(dir.file("photo.webp"));
    // The width and height stay 48 x 32 as stored; applying orientation 6 would have swapped them.
    EXPECT_EQ(view->shape(), (tessik::VectorX{48, 32}));
    // Lossless: exactly what libjpeg decodes.
    EXPECT_EQ(readAll(*view), libjpegDecode(jpeg));
}

TEST_F(PictureInput, GreyJpegIsReadAndCmykIsRefusedClearly) {
    Bytes grey(24 * 16);
    for (std::size_t i = 0; i < grey.size(); ++i)
        grey[i] = static_cast<std::uint8_t>(i * 5);
    const Bytes greyJpeg = makeJpeg({24, 16, 1, grey, {}, 95});
    writeBytes(dir.file("grey.jpg"), greyJpeg);
    ASSERT_EQ(runTool({"encode", dir.file("grey.jpg"), dir.file("grey.webp"), "-lossless"}).status,
              0);
    // libjpeg's one-channel decode is widened to RGBA for the comparison.
    EXPECT_EQ(decodedRgba(dir.file("grey.webp")), asRgba(libjpegDecode(greyJpeg), 1));

    // A four-channel JPEG.
    writeBytes(dir.file("cmyk.jpg"), makeJpeg({8, 8, 4, Bytes(8 * 8 * 4, 100), {}, 90}));
    const auto cmyk = runTool({"encode", dir.file("cmyk.jpg"), dir.file("cmyk.webp")});
    EXPECT_EQ(cmyk.status, 1);
    EXPECT_EQ(cmyk.err, "velmar: " + dir.file("cmyk.jpg") +
                            ": CMYK and YCCK JPEG files are not supported; convert to RGB first\n");
    // Refused before any output is created.
    EXPECT_FALSE(std::filesystem::exists(dir.file("cmyk.webp")));
}

TEST_F(PictureInput, AJpegCutShortFailsInsteadOfBecomingGrey) {
    // libjpeg would fill the missing rows with grey and only warn.
    const Bytes jpeg = makeJpeg({64, 64, 3, rgbPattern(64, 64), {}, 90});
    // The file is cut in the middle, just short of its end, and after its first 300 bytes.
    for (const std::size_t size : {jpeg.size() / 2, jpeg.size() - 2, std::size_t{300}}) {
        SCOPED_TRACE(size);
        writeBytes(dir.file("cut.jpg"), truncated(jpeg, size));
        const auto run = runTool({"encode", dir.file("cut.jpg"), dir.file("cut.webp")});
        EXPECT_EQ(run.status, 1);
        EXPECT_THAT(run.err, ::testing::StartsWith("velmar: " + dir.file("cut.jpg") + ": "));
        // Either text is accepted, depending on where the cut falls.
        EXPECT_THAT(run.err, ::testing::AnyOf(HasSubstr("Premature end of JPEG file"),
                                              HasSubstr("premature end of data segment")));
        EXPECT_FALSE(std::filesystem::exists(dir.file("cut.webp")));
    }
}

TEST_F(PictureInput, AWebPIsReEncodedWithItsMetadata) {
    writeBytes(dir.file("in.webp"), withMetadata(makeWebP(20, 10, {.alpha = true}), kAll));
    const auto run =
        runTool({"encode", dir.file("in.webp"), dir.file("out.webp"), "--lossy", "-q", "50"});
    ASSERT_EQ(run.status, 0) << run.err;
    expectChunks(chunksOf(dir.file("out.webp")), kAll);
    // The report has no "image data copied": an encoder option forces new coding.
    EXPECT_THAT(run.err, HasSubstr(", lossy+alpha; metadata"));

    // An animation stays one, every frame kept (tested further in CliAnimateTest.cpp).
    writeBytes(dir.file("anim.webp"), makeAnimatedWebP(8, 8, 2));
    const auto animated = runTool({"encode", dir.file("anim.webp"), dir.file("o.webp")});
    EXPECT_EQ(animated.status, 0) << animated.err;
    // The report counts the frames of the output.
    EXPECT_THAT(animated.err, HasSubstr(": 8 x 8, 2 frames, "));
}

TEST_F(PictureInput, DecodeToPngGivesTheMetadataBack) {
    writeBytes(dir.file("in.webp"), withMetadata(makeWebP(12, 9), kAll));
    const auto run = runTool({"decode", dir.file("in.webp"), dir.file("out.png")});
    ASSERT_EQ(run.status, 0) << run.err;
    // A decode to PNG that goes well prints nothing on stderr.
    EXPECT_EQ(run.err, "");
    const PngPicture png = readPngFile(readBytes(dir.file("out.png")));
    expectChunks(png.metadata, kAll);
    EXPECT_EQ(png.samples, decodedPixels(dir.file("in.webp")));

    ASSERT_EQ(runTool({"decode", dir.file("in.webp"), dir.file("bare.png"), "--strip"}).status, 0);
    // --strip leaves all three blocks out of the PNG.
    expectChunks(readPngFile(readBytes(dir.file("bare.png"))).metadata, {});
}

TEST_F(PictureInput, AProfileLibpngRefusesIsLeftOutAndSaidSo) {
    // An ICC block holding text that is not a profile; no EXIF or XMP.
    writeBytes(dir.file("in.webp"), withMetadata(makeWebP(6, 4), {"not an ICC profile", "", ""}));
    const auto run = runTool({"decode", dir.file("in.webp"), dir.file("out.png")});
    ASSERT_EQ(run.status, 0) << run.err;
    // The warning names the output file, yet the status is 0 and the pixels are still written.
    EXPECT_THAT(run.err, ::testing::StartsWith("velmar: " + dir.file("out.png") +
                                               ": ICC profile left out: "));
    const PngPicture png = readPngFile(readBytes(dir.file("out.png")));
    EXPECT_EQ(png.metadata.iccp, "");
    EXPECT_EQ(png.samples, decodedPixels(dir.file("in.webp")));
}

TEST_F(PictureInput, APngRoundTripKeepsPixelsAndMetadata) {
    // PNG -> WebP -> PNG: the same pixels and the same three chunks.
    PngPicture picture{33, 17, 4, 8, rgbaPattern(33, 17, true), kAll};
    writeBytes(dir.file("in.png"), makePng(picture));
    // --exact with lossless coding, so every RGBA sample, alpha included, survives the round trip.
    ASSERT_EQ(runTool({"encode", dir.file("in.png"), dir.file("mid.webp"), "--exact", "-lossless"})
                  .status,
              0);
    ASSERT_EQ(runTool({"decode", dir.file("mid.webp"), dir.file("out.png")}).status, 0);
    const PngPicture back = readPngFile(readBytes(dir.file("out.png")));
    // The same 33 x 17 RGBA samples come back after the trip through WebP.
    EXPECT_EQ(back.samples, picture.samples);
    expectChunks(back.metadata, kAll);
}

}  // namespace
