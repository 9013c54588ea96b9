// What users of the other WebP tools reach for: short options, "--option=value", help by
// "help COMMAND" and "-h", a report of each output's size, and --exact.
#include <fmt/format.h>
#include <gmock/gmock.h>

#include <regex>

#include "CliSupport.h"
#include "PictureFixtures.h"

using namespace velmar::test;
using ::testing::HasSubstr;

namespace {

class Conventions : public ::testing::Test {
protected:
    void SetUp() override {
        picture = dir.file("in.png");
        // A 64 x 48 RGB PNG with no metadata.
        writeBytes(picture, makePng({64, 48, 3, 8, rgbPattern(64, 48), {}}));
    }
    TempDir dir;
    std::string picture;
};

TEST_F(Conventions, ShortOptionsAndEqualsSignsSpellTheSameEncode) {
    // The lambda uses EXPECT rather than ASSERT, because ASSERT needs a function returning void
    // and this one returns Bytes.
    const auto encoded = [&](const std::string& name, std::vector<std::string> options) {
        std::vector<std::string> args = {"encode", picture, dir.file(name), "--quiet"};
        args.insert(args.end(), options.begin(), options.end());
        const auto run = runTool(args);
        EXPECT_EQ(run.status, 0) << name << ": " << run.err;
        return readBytes(dir.file(name));
    };
    // Identical options must give identical bytes, so each spelling is compared by content.
    const Bytes longForm = encoded("long.webp", {"--lossy", "--quality", "35", "--method", "6"});
    EXPECT_EQ(encoded("short.webp", {"--lossy", "-q", "35", "-m", "6"}), longForm);
    EXPECT_EQ(encoded("equals.webp", {"--lossy", "--quality=35", "--method=6"}), longForm);
    EXPECT_EQ(encoded("short-equals.webp", {"--lossy", "-q=35", "-m=6"}), longForm);
    // And they are options of their own: another quality makes another file.
    EXPECT_NE(encoded("other.webp", {"--lossy", "-q", "90", "-m", "6"}), longForm);
    // -o names the output of one input, in decode too.
    const auto decode = runTool({"decode", dir.file("long.webp"), "-o", dir.file("long.ppm")});
    EXPECT_EQ(decode.status, 0) << decode.err;
    // The PPM header "P6\n64 48\n255\n" plus 64 * 48 * 3 = 9216 sample bytes.
    EXPECT_EQ(readBytes(dir.file("long.ppm")).size(),
              std::string("P6\n64 48\n255\n").size() + 64 * 48 * 3);
    const auto both = runTool({"decode", dir.file("long.webp"), "a.ppm", "-o", "b.ppm"});
    // Naming the output both by position and with -o is a usage error.
    EXPECT_EQ(both.status, 2);
}

TEST_F(Conventions, EachCommandsHelpComesThreeWays) {
    // For each command, "help COMMAND", -h and --help must print identical stdout.
    for (const char* command : {"plugins", "info", "decode", "encode", "ls"}) {
        SCOPED_TRACE(command);
        const auto help = runTool({"help", command});
        EXPECT_EQ(help.status, 0);
        EXPECT_THAT(help.out, ::testing::StartsWith(std::string("usage: velmar ") + command));
        EXPECT_EQ(runTool({command, "-h"}).out, help.out);
        EXPECT_EQ(runTool({command, "--help"}).out, help.out);
    }
    EXPECT_EQ(runTool({"-h"}).out, runTool({"--help"}).out);
    const auto encode = runTool({"help", "encode"}).out;
    // Phrases that the encode help must contain.
    for (const char* said :
         {"-q, --quality Q", "-m, --method M", "--exact", "--strip", "--quiet",
          "16-bit samples are scaled to 8 bits with rounding", "not applied to the pixels"}) {
        EXPECT_THAT(encode, HasSubstr(said));
    }
}

TEST_F(Conventions, EncodeReportsSizeAndBitsPerPixel) {
    const auto run = runTool({"encode", picture, dir.file("out.webp"), "-lossless"});
    ASSERT_EQ(run.status, 0) << run.err;
    std::smatch match;
    const std::string err = run.err;
    // The report must match the whole stderr; its groups capture the byte count and the bits per
    // pixel.
    ASSERT_TRUE(std::regex_match(
        err, match,
        std::regex(dir.file("out.webp") +
                   R"(: 64 x 48, ([0-9]+) bytes, ([0-9.]+) bits per pixel, lossless\n)")))
        << err;
    const auto size = std::filesystem::file_size(dir.file("out.webp"));
    EXPECT_EQ(std::stoull(match[1]), size);
    // A 1000-byte file gives 8000 / 3072 = 2.6042. The 0.0005 tolerance allows for rounding in the
    // printed value.
    EXPECT_NEAR(std::stod(match[2]), size * 8.0 / (64 * 48), 0.0005);
    EXPECT_EQ(run.out, "");
    // --quiet says nothing; a lossy file (the default) says so.
    EXPECT_EQ(runTool({"encode", picture, dir.file("q.webp"), "--quiet"}).err, "");
    // With neither -lossless nor --lossy, the report says lossy.
    EXPECT_THAT(runTool({"encode", picture, dir.file("l.webp")}).err,
                HasSubstr(" bits per pixel, lossy\n"));
    EXPECT_THAT(runTool({"encode", picture, dir.file("l.webp"), "--lossy"}).err,
                HasSubstr(" bits per pixel, lossy\n"));
}

TEST_F(Conventions, ExactKeepsTheColourUnderTransparentPixels) {
    // 64 x 64 pixels whose alpha alternates between 0 and 255: without --exact, the encoder
    // replaces the colour of the 2048 transparent ones.
    Bytes rgba = rgbaPattern(64, 64, false);
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
        const std::size_t pixel = i / 4;
        // pixel % 64 is the column and pixel / 64 the row, so alpha is 0 where their sum is even.
        // Pixel 0 is transparent, pixels 1 and 64 are opaque, and 4096 / 2 = 2048 are transparent.
        rgba[i + 3] = (pixel % 64 + pixel / 64) % 2 == 0 ? 0 : 255;
        rgba[i + 2] = static_cast<std::uint8_t>(pixel * 7 + 1);  // no transparent black
    }
    writeBytes(dir.file("alternating.png"), makePng({64, 64, 4, 8, rgba, {}}));
    // Counts the pixels whose four bytes differ from the source.
    const auto changedPixels = [&](const std::string& file) {
        const Bytes decoded = decodedPixels(file);
        int changed = 0;
        for (std::size_t i = 0; i < decoded.size(); i += 4)
            changed += std::equal(decoded.begin() + static_cast<long>(i),
                                  decoded.begin() + static_cast<long>(i) + 4,
                                  rgba.begin() + static_cast<long>(i))
                           ? 0
                           : 1;
        return changed;
    };
    for (const auto& [name, options] :
         std::vector<std::pair<std::string, std::vector<std::string>>>{
             {"exact.webp", {"--exact"}}, {"option.webp", {"--option", "webp.exact=true"}}}) {
        std::vector<std::string> args = {"encode", dir.file("alternating.png"), dir.file(name),
                                         "-lossless"};
        args.insert(args.end(), options.begin(), options.end());
        const auto run = runTool(args);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(changedPixels(dir.file(name)), 0) << name;
    }
    ASSERT_EQ(runTool({"encode", dir.file("alternating.png"), dir.file("plain.webp"), "-lossless"})
                  .status,
              0);
    // The count equals the number of transparent pixels in the checkerboard.
    EXPECT_EQ(changedPixels(dir.file("plain.webp")), 2048);
}

}  // namespace
