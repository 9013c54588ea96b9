// What the tool says: errors name their file and say what is wrong, options are checked
// against what the writer knows, empty pictures and regions are refused, odd but valid input
// is read quietly.
#include <fmt/format.h>
#include <gmock/gmock.h>

#include "CliSupport.h"
#include "PictureFixtures.h"

using namespace velmar::test;
using ::testing::HasSubstr;
namespace fs = std::filesystem;

namespace {

// Fixture that gives each test its own temporary folder. The expected error messages embed the
// paths built by dir.file, so the tests compare against exact, per-run strings.
class Messages : public ::testing::Test {
protected:
    // gtest constructs the fixture anew for every test, so no files carry over from one test to
    // the next.
    TempDir dir;
};

// Every format a plugin reads is an image for info and decode, whatever its name says; a
// file its plugin refuses fails with that plugin's reason.
TEST_F(Messages, APictureOfAnyFormatAPluginReadsIsAnImage) {
    // Real PNG bytes under a .png name.
    writeBytes(dir.file("shot.png"),
               makePng({.width = 4, .height = 4, .samples = rgbPattern(4, 4)}));
    // The same PNG bytes under a .webp name. Both runs must give the same width and pixels, so the
    // reader has to be chosen by the file's content rather than its extension.
    writeBytes(dir.file("shot-named.webp"),
               makePng({.width = 4, .height = 4, .samples = rgbPattern(4, 4)}));
    for (const std::string& file : {dir.file("shot.png"), dir.file("shot-named.webp")}) {
        SCOPED_TRACE(file);
        const auto info = runTool({"info", file});
        EXPECT_EQ(info.status, 0) << info.err;
        // info pads its field names to a fixed column, and the match includes those spaces and the
        // newline, so any change of padding breaks it.
        EXPECT_THAT(info.out, HasSubstr("width:          4\n"));
        // An output of "-" sends the decoded samples to standard output, where they are compared
        // as raw bytes.
        const auto decode = runTool({"decode", file, "-"});
        EXPECT_EQ(decode.status, 0) << decode.err;
        const Bytes pattern = rgbPattern(4, 4);
        // The output is raw samples with no header: 4 x 4 pixels x 3 channels = 48 bytes, equal to
        // the pattern written.
        EXPECT_EQ(decode.out, std::string(pattern.begin(), pattern.end()));
    }
    // A JPEG file that ends in its first segment.
    writeBytes(dir.file("photo.jpg"), {0xFF, 0xD8, 0xFF, 0xE0, 0, 0x10, 'J', 'F', 'I', 'F', 0});
    // Both commands must fail with the same message on the cut JPEG.
    for (const std::string command : {"info", "decode"}) {
        std::vector<std::string> args = {command, dir.file("photo.jpg")};
        // Only decode takes an output argument.
        if (command == "decode")
            args.push_back("-");
        const auto run = runTool(args);
        // Status 1 marks a failure about a file; status 2, in the tests below, marks refused
        // arguments and comes with the help hint.
        EXPECT_EQ(run.status, 1);
        // The JPEG reader's own text is passed through after the file name.
        EXPECT_EQ(run.err, "velmar: " + dir.file("photo.jpg") + ": Premature end of JPEG file\n");
    }
}

TEST_F(Messages, WriterOptionsAreCheckedByKeyAndKind) {
    writeBytes(dir.file("in.png"),
               makePng({.width = 16, .height = 8, .samples = rgbPattern(16, 8)}));
    const auto typo =
        runTool({"encode", dir.file("in.png"), dir.file("o.webp"), "--option", "qualty=90"});
    EXPECT_EQ(typo.status, 2);
    // The known keys are listed sorted, plain keys before the webp.-prefixed ones. Any option
    // added to or removed from the writer changes this string.
    EXPECT_EQ(typo.err,
              "velmar: unknown writer option 'qualty' (known: alpha_compression, alpha_quality, "
              "lossless, method, quality, webp.alpha_filtering, webp.autofilter, "
              "webp.copy_bitstream, webp.emulate_jpeg_size, webp.exact, webp.filter_sharpness, "
              "webp.filter_strength, webp.ignore_alpha, webp.image_hint, webp.lossless_preset, "
              "webp.low_memory, webp.near_lossless, webp.partition_limit, webp.pass, "
              "webp.preprocessing, webp.preset, webp.qmax, webp.qmin, webp.segments, "
              "webp.sharp_yuv, webp.sns_strength, webp.strong_filter, webp.target_psnr, "
              "webp.target_size, webp.threads)\nTry 'velmar --help'.\n");
    // The key is refused before any output is opened, so no file appears.
    EXPECT_FALSE(fs::exists(dir.file("o.webp")));

    // "lossless=0" is false: a lossy file, whose pixels differ from the input's.
    const auto lossy =
        runTool({"encode", dir.file("in.png"), dir.file("lossy.webp"), "--option", "lossless=0"});
    ASSERT_EQ(lossy.status, 0) << lossy.err;
    // Value "0" reads as false, so the file is lossy, and lossy coding of this 16 x 8 pattern
    // changes at least one sample.
    EXPECT_NE(decodedPixels(dir.file("lossy.webp")), rgbPattern(16, 8));
    const auto exact =
        runTool({"encode", dir.file("in.png"), dir.file("exact.webp"), "--option", "lossless=1"});
    ASSERT_EQ(exact.status, 0) << exact.err;
    // Value "1" turns lossless on, so the decoded samples equal the input exactly.
    EXPECT_EQ(decodedPixels(dir.file("exact.webp")), rgbPattern(16, 8));
}

TEST_F(Messages, AnInterlacedPngReadsQuietlyAndWhole) {
    writeBytes(
        dir.file("adam7.png"),
        makePng({.width = 37, .height = 23, .samples = rgbPattern(37, 23), .interlaced = true}));
    // Only the report of the output: libpng says nothing.
    const auto run = runTool({"encode", dir.file("adam7.png"), dir.file("o.webp"), "-lossless"});
    EXPECT_EQ(run.status, 0);
    // MatchesRegex must match the whole string, so this one report line is all stderr may hold; an
    // extra warning from the PNG reader would fail it.
    EXPECT_THAT(run.err, ::testing::MatchesRegex(dir.file("o.webp") +
                                                 ": 37 x 23, [0-9]+ bytes, [0-9.]+ bits per "
                                                 "pixel, lossless\n"));
    EXPECT_EQ(run.out, "");
    // Neither 37 nor 23 is a multiple of the 8-pixel Adam7 grid, so the partly filled edge blocks
    // must also decode to the pattern.
    EXPECT_EQ(decodedPixels(dir.file("o.webp")), rgbPattern(37, 23));
    // --quiet drops even the report of the output.
    const auto quiet = runTool({"encode", dir.file("adam7.png"), dir.file("q.webp"), "--quiet"});
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.err, "");
    EXPECT_EQ(quiet.out, "");
}

TEST_F(Messages, EmptyPicturesAndRegionsAreRefused) {
    // A binary PPM header declaring 0 x 0 pixels with maxval 255, followed by no samples.
    writeBytes(dir.file("empty.ppm"), {'P', '6', '\n', '0', ' ', '0', '\n', '2', '5', '5', '\n'});
    const auto picture = runTool({"encode", dir.file("empty.ppm"), dir.file("o.webp")});
    EXPECT_EQ(picture.status, 1);
    EXPECT_EQ(picture.err,
              "velmar: " + dir.file("empty.ppm") + ": PPM picture has no pixels (0 x 0)\n");

    writeBytes(dir.file("in.webp"), makeWebP(8, 8));
    // The region is refused the same way whether the output is standard output or a file, and
    // nothing is written to standard output.
    for (const std::string& out : {std::string("-"), dir.file("o.ppm")}) {
        // X and Y lie inside the 8 x 8 picture; only the zero W and H are wrong.
        const auto region = runTool({"decode", dir.file("in.webp"), out, "--region", "3,3,0,0"});
        EXPECT_EQ(region.status, 2);
        EXPECT_EQ(region.err,
                  "velmar: --region needs X,Y,W,H: four non-negative integers, W and H at least "
                  "1, not '3,3,0,0'\nTry 'velmar --help'.\n");
        EXPECT_EQ(region.out, "");
    }
}

TEST_F(Messages, ListingABareNamePatternListsTheWorkingFolder) {
    for (const char* name : {"b.webp", "a.webp", "c.png"})
        writeBytes(dir.file(name), {});
    ProcessOptions options;
    options.workingDirectory = dir.path().string();
    const auto run = runTool({"ls", "*.webp"}, options);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "file://" + dir.file("a.webp") + "\nfile://" + dir.file("b.webp") + "\n");
}

TEST_F(Messages, ListingWhereTheProtocolCannotSaysSo) {
    // The failure names the URI and says the HTTP protocol cannot list.
    const auto run = runTool({"ls", "http://127.0.0.1:9/*"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err,
              "velmar: http://127.0.0.1:9/*: Listing is not supported for HTTP protocol\n");
}

// For each command, `command --help` and `help command` must print identical text with status 0.
TEST_F(Messages, EachCommandHasItsOwnHelp) {
    for (const char* command : {"plugins", "info", "decode", "encode", "ls"}) {
        const auto viaFlag = runTool({command, "--help"});
        const auto viaHelp = runTool({"help", command});
        EXPECT_EQ(viaFlag.status, 0);
        EXPECT_EQ(viaFlag.out, viaHelp.out);
        EXPECT_THAT(viaFlag.out, HasSubstr(std::string("usage: velmar ") + command));
    }
    // Only encode's help is checked for --keep-going.
    EXPECT_THAT(runTool({"encode", "--help"}).out, HasSubstr("--keep-going"));
    // An unknown command under help is a usage error.
    EXPECT_EQ(runTool({"help", "frobnicate"}).status, 2);
}

}  // namespace
