// "-" as the tool's input and output: pictures and WebP files known by their first bytes on
// standard input, and any picture format, or WebP, on standard output with --to.
#include <fmt/format.h>
#include <gmock/gmock.h>

#include <sys/stat.h>
#include "CliSupport.h"
#include "PictureFixtures.h"

#include "tessik/StreamAccessFactory.h"

using namespace velmar::test;
using ::testing::HasSubstr;

namespace {

std::string text(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

Bytes bytesOf(const std::string& out) {
    return Bytes(out.begin(), out.end());
}

ProcessResult withInput(std::vector<std::string> args, const Bytes& input) {
    ProcessOptions options;
    options.input = text(input);
    return runTool(std::move(args), options);
}

// The pixels of a WebP file in memory, as the plugin decodes it.
Bytes decodedFrom(const Bytes& file) {
    WebPPlugin webp;
    return readAll(*webp.extractor().createExtractor(tessik::StreamAccessFactory::fromMemory(file),
                                                     "WEBP", velmar::OptionMap()));
}

class Pipes : public ::testing::Test {
protected:
    TempDir dir;
};

TEST_F(Pipes, EncodeReadsEachKindOfPictureFromStandardInput) {
    const Bytes rgb = rgbPattern(20, 12);
    const std::string ppmHeader = "P6\n20 12\n255\n";
    Bytes ppm(ppmHeader.begin(), ppmHeader.end());
    ppm.insert(ppm.end(), rgb.begin(), rgb.end());
    const Bytes jpeg = makeJpeg({20, 12, 3, rgb, {}, 90});
    const struct {
        const char* kind;
        Bytes input;
        Bytes pixels;
    } cases[] = {
        {"PNG", makePng({20, 12, 3, 8, rgb, {}}), rgb},
        {"PPM", ppm, rgb},
        {"JPEG", jpeg, libjpegDecode(jpeg)},
        {"WebP", makeWebP(20, 12), decodedFrom(makeWebP(20, 12))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        const auto run = withInput({"encode", "-", dir.file("out.webp"), "-lossless"}, c.input);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(decodedPixels(dir.file("out.webp")), c.pixels);
    }
    const auto nothing = withInput({"encode", "-", dir.file("o.webp")}, {'?', '?'});
    EXPECT_EQ(nothing.status, 1);
    EXPECT_EQ(nothing.err,
              "velmar: standard input: No format plugin reads files without an extension (not an "
              "image: starts with \"??\")\n");
}

TEST_F(Pipes, EncodeWritesWebPToStandardOutput) {
    const Bytes png = makePng({16, 9, 4, 8, rgbaPattern(16, 9, true), {}});
    writeBytes(dir.file("in.png"), png);
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"encode", dir.file("in.png"), "-", "-lossless"},
             {"encode", dir.file("in.png"), "-lossless", "-o", "-"},
             {"encode", dir.file("in.png"), "-", "-lossless", "--to", "webp"},
         }) {
        SCOPED_TRACE(args.back());
        const auto run = runTool(args);
        ASSERT_EQ(run.status, 0) << run.err;
        // The report goes to standard error, never into the picture.
        EXPECT_THAT(run.err, ::testing::StartsWith("standard output: 16 x 9, "));
        // Lossless: alpha exact everywhere, colour wherever a pixel is not fully transparent.
        const Bytes decoded = decodedFrom(bytesOf(run.out));
        const Bytes expected = rgbaPattern(16, 9, true);
        ASSERT_EQ(decoded.size(), expected.size());
        for (std::size_t i = 0; i < decoded.size(); i += 4) {
            const std::size_t compared = decoded[i + 3] == 0 ? 1 : 4;
            ASSERT_TRUE(std::equal(expected.begin() + static_cast<long>(i + 4 - compared),
                                   expected.begin() + static_cast<long>(i + 4),
                                   decoded.begin() + static_cast<long>(i + 4 - compared)))
                << i;
        }
    }
    // From a pipe to a pipe.
    const auto both = withInput({"encode", "-", "-", "--quiet"}, png);
    ASSERT_EQ(both.status, 0) << both.err;
    EXPECT_EQ(both.err, "");
    EXPECT_EQ(decodedFrom(bytesOf(both.out)).size(), 16u * 9 * 4);
    // Standard output as a file: a failed write fails.
    ProcessOptions full;
    full.outputFile = "/dev/full";
    const auto failed = runTool({"encode", dir.file("in.png"), "-"}, full);
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.err, "velmar: Cannot write standard output: No space left on device\n");
}

TEST_F(Pipes, DecodeWritesTheFormatNamedToStandardOutput) {
    const std::string image = dir.file("in.webp");
    writeBytes(image, makeWebP(7, 5));
    const Bytes pixels = decodedPixels(image);
    const auto png = runTool({"decode", image, "-", "--to", "png"});
    ASSERT_EQ(png.status, 0) << png.err;
    const PngPicture read = readPngFile(bytesOf(png.out));
    EXPECT_EQ(read.width, 7);
    EXPECT_EQ(read.samples, pixels);
    const auto ppm = runTool({"decode", image, "-", "--to=ppm"});
    Bytes expectedPpm = bytesOf("P6\n7 5\n255\n");
    expectedPpm.insert(expectedPpm.end(), pixels.begin(), pixels.end());
    EXPECT_EQ(bytesOf(ppm.out), expectedPpm);
    EXPECT_EQ(pamSamples(bytesOf(runTool({"decode", image, "-", "--to", "pam"}).out)), pixels);
    EXPECT_EQ(bytesOf(runTool({"decode", image, "-"}).out), pixels);  // raw, as before
    // --to wins over a file's extension.
    ASSERT_EQ(runTool({"decode", image, dir.file("out.bin"), "--to", "png"}).status, 0);
    EXPECT_EQ(readPngFile(readBytes(dir.file("out.bin"))).samples, pixels);
    const auto bmp = runTool({"decode", image, "-", "--to", "bmp"});
    EXPECT_EQ(bmp.status, 2);
    EXPECT_EQ(
        bmp.err,
        "velmar: --to needs jpe, jpeg, jpg, pam, pgm, png, ppm, raw, webp, not 'bmp'\nTry 'velmar "
        "--help'.\n");
}

TEST_F(Pipes, InfoAndDecodeReadAWebPFromStandardInput) {
    const Bytes webp = withMetadata(makeWebP(9, 6, {.alpha = true}), {iccProfile(), "", ""});
    const auto info = withInput({"info", "-"}, webp);
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_THAT(info.out, HasSubstr("width:          9\nheight:         6\n"));
    EXPECT_THAT(info.out, HasSubstr(fmt::format("file size:      {} bytes\n", webp.size())));
    EXPECT_THAT(info.out, HasSubstr("metadata:       ICCP\n"));
    const auto decoded = withInput({"decode", "-", dir.file("out.png")}, webp);
    ASSERT_EQ(decoded.status, 0) << decoded.err;
    const PngPicture png = readPngFile(readBytes(dir.file("out.png")));
    EXPECT_EQ(png.samples, decodedFrom(webp));
    EXPECT_EQ(png.metadata.iccp, iccProfile());
    // Pipe to pipe.
    const auto through = withInput({"decode", "-", "-", "--to", "pam"}, webp);
    EXPECT_EQ(pamSamples(bytesOf(through.out)), decodedFrom(webp));
}

// Any picture a plugin reads comes on standard input, known by its first bytes; a failure
// names standard input.
TEST_F(Pipes, APictureOnStandardInputIsReadByThePluginOfItsFormat) {
    const auto run = withInput({"info", "-"}, makePng({4, 4, 3, 8, rgbPattern(4, 4), {}}));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_THAT(run.out, HasSubstr("coding:         deflate\n"));
    const auto cut = withInput({"decode", "-", "-"}, truncated(makeWebP(64, 200), 400));
    EXPECT_EQ(cut.status, 1);
    EXPECT_THAT(cut.err, ::testing::StartsWith("velmar: standard input: "));
}

// A stream is read only as far as the picture needs: a picture followed by endless bytes is
// decoded and encoded, and a device of endless zeros is refused from its first bytes. info,
// which tells the size, reads a stream that holds a picture to its end.
TEST_F(Pipes, AStreamIsReadOnlyAsFarAsThePictureGoes) {
    const Bytes webp = makeWebP(6, 6);
    writeBytes(dir.file("in.webp"), webp);
    const auto decoded =
        runProcess({"sh", "-c", "(cat \"$1\"; cat /dev/zero) | \"$0\" decode - \"$2\"", VELMAR_TOOL,
                    dir.file("in.webp"), dir.file("o.pam")});
    ASSERT_EQ(decoded.status, 0) << decoded.err;
    EXPECT_EQ(pamSamples(readBytes(dir.file("o.pam"))), decodedFrom(webp));
    Bytes followed = webp;
    followed.insert(followed.end(), 100000, 'x');
    const auto info = withInput({"info", "-"}, followed);
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_THAT(info.out, HasSubstr(fmt::format("file size:      {} bytes\n", followed.size())));
    const auto zero = runTool({"info", "/dev/zero"});
    EXPECT_EQ(zero.status, 1);
    EXPECT_EQ(zero.err,
              "velmar: /dev/zero: No format plugin reads files without an extension (not an "
              "image: starts with \"\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\")\n");
}

TEST_F(Pipes, ANamedPipeIsReadOnce) {
    // A FIFO given by path: read once into memory, used for the image and its chunks.
    const std::string fifo = dir.file("in.fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const Bytes webp = withMetadata(makeWebP(5, 5), {"", exifWithOrientation(3), ""});
    writeBytes(dir.file("src.webp"), webp);
    BackgroundProcess writer({"sh", "-c", "cat \"$0\" > \"$1\"", dir.file("src.webp"), fifo});
    const auto run = runTool({"info", fifo});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_THAT(run.out, HasSubstr("metadata:       EXIF\n"));
    EXPECT_THAT(run.out, HasSubstr(fmt::format("file size:      {} bytes\n", webp.size())));
}

}  // namespace
