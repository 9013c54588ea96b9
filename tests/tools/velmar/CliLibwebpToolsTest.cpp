// The tool's outputs are byte for byte those of libwebp's own tools with the same settings:
// decoding to PPM (and to PAM, for images with alpha) gives what `dwebp` gives (fancy
// upsampling), and with --nofancy what `dwebp -nofancy` gives, on every corpus file and on
// files made at test time; --resize (after --region) and thumbnail give what `dwebp -resize`
// (after -crop) gives; encoding a PNG gives what `cwebp` gives with the same settings,
// lossless and lossy, and by default.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "CliSupport.h"
#include "WebPSamples.h"

using namespace velmar::test;

namespace {

bool haveLibwebpTools() {
    return std::string(VELMAR_DWEBP).size() > 0 && std::string(VELMAR_CWEBP).size() > 0;
}

#define VELMAR_REQUIRE_LIBWEBP_TOOLS() \
    if (!haveLibwebpTools())           \
    GTEST_SKIP() << "dwebp or cwebp not found (Debian package webp)"

// Decodes `webp` to each of PPM and, when it has alpha, PAM with the tool and with dwebp,
// each given its own extra arguments; the outputs are the same bytes.
void expectDecodesLikeDwebp(const std::string& webp, const TempDir& dir,
                            const std::vector<std::string>& ourArgs = {},
                            const std::vector<std::string>& dwebpArgs = {}) {
    WebPBitstreamFeatures features;
    const auto bytes = readBytes(webp);
    ASSERT_EQ(WebPGetFeatures(bytes.data(), bytes.size(), &features), VP8_STATUS_OK);
    std::vector<std::string> formats = {"ppm"};
    if (features.has_alpha)
        formats.emplace_back("pam");
    for (const auto& format : formats) {
        SCOPED_TRACE(format);
        const std::string ours = dir.file("ours." + format);
        const std::string theirs = dir.file("theirs." + format);
        std::vector<std::string> ourRun = {"decode", webp, ours};
        ourRun.insert(ourRun.end(), ourArgs.begin(), ourArgs.end());
        const auto run = runTool(ourRun);
        ASSERT_EQ(run.status, 0) << run.err;
        std::vector<std::string> theirRun = {VELMAR_DWEBP, "-quiet"};
        theirRun.insert(theirRun.end(), dwebpArgs.begin(), dwebpArgs.end());
        theirRun.insert(theirRun.end(), {webp, "-" + format, "-o", theirs});
        ASSERT_TRUE(runProcess(theirRun).status == 0);
        const auto ourBytes = readBytes(ours);
        EXPECT_TRUE(ourBytes == readBytes(theirs))
            << ourBytes.size() << " bytes against dwebp's " << readBytes(theirs).size();
    }
}

class DecodeLikeDwebp : public ::testing::TestWithParam<std::string> {};

TEST_P(DecodeLikeDwebp, PpmAndPamAreWhatDwebpNoFancyWrites) {
    VELMAR_REQUIRE_LIBWEBP_TOOLS();
    TempDir dir;
    expectDecodesLikeDwebp(sampleWebPFile(GetParam()), dir, {"--nofancy"}, {"-nofancy"});
}

TEST_P(DecodeLikeDwebp, PpmAndPamAreWhatDwebpWritesByDefault) {
    VELMAR_REQUIRE_LIBWEBP_TOOLS();
    TempDir dir;
    expectDecodesLikeDwebp(sampleWebPFile(GetParam()), dir);
}

INSTANTIATE_TEST_SUITE_P(Made, DecodeLikeDwebp, ::testing::ValuesIn(madeStillWebPNames()),
                         fileTestName);
// The large picture costs seconds in a debug build and shows nothing the others do not;
// bench/tool_figures.py compares its outputs on every run.
INSTANTIATE_TEST_SUITE_P(WebPCorpus, DecodeLikeDwebp, ::testing::ValuesIn(smallCorpusWebPFiles()),
                         fileTestName);

TEST(DecodeLikeDwebp, MadeFilesOfEveryKindAndOddSizes) {
    VELMAR_REQUIRE_LIBWEBP_TOOLS();
    TempDir dir;
    const struct {
        const char* name;
        int w, h;
        EncodeSettings settings;
    } cases[] = {
        {"lossy", 37, 21, {false, false}},
        {"lossy with alpha", 37, 21, {false, true}},
        {"lossless", 19, 33, {true, false}},
        {"lossless with alpha", 19, 33, {true, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir.file("made.webp");
        writeBytes(file, makeWebP(c.w, c.h, c.settings));
        expectDecodesLikeDwebp(file, dir, {"--no-fancy"}, {"-nofancy"});
        expectDecodesLikeDwebp(file, dir);
    }
}

// Scaled while decoding, down and up, a side left to the aspect ratio, after a crop at odd
// and even origins: libwebp's scaled decode, as dwebp -resize (after -crop) writes it, with
// either upsampling (libwebp scales without fancy upsampling).
TEST(DecodeLikeDwebp, ResizeIsDwebpResizeAfterItsCrop) {
    VELMAR_REQUIRE_LIBWEBP_TOOLS();
    TempDir dir;
    const struct {
        std::string file;
        std::vector<std::string> ours, theirs;
    } cases[] = {
        {"made-lossy-128x128.webp", {"--resize", "40,0"}, {"-resize", "40", "0"}},
        {"made-lossy-alpha-64x48.webp", {"--resize", "0,19"}, {"-resize", "0", "19"}},
        {"made-lossy-alpha-64x48.webp", {"--resize", "100,90"}, {"-resize", "100", "90"}},
        {"made-lossless-alpha-64x48.webp", {"--resize", "13,7"}, {"-resize", "13", "7"}},
        {"made-lossy-128x128.webp",
         {"--region", "11,11,50,50", "--resize", "23,0"},
         {"-crop", "11", "11", "50", "50", "-resize", "23", "0"}},
        {"made-noise-lossy-1024x640.webp",
         {"--region", "100,51,700,301", "--resize", "0,64", "--nofancy"},
         {"-crop", "100", "51", "700", "301", "-resize", "0", "64", "-nofancy"}},
        {"made-lossless-64x48.webp",
         {"--region", "3,5,40,30", "--resize", "20,15"},
         {"-crop", "3", "5", "40", "30", "-resize", "20", "15"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(fmt::format("{} {}", c.file, fmt::join(c.ours, " ")));
        expectDecodesLikeDwebp(madeWebPFile(c.file), dir, c.ours, c.theirs);
    }
}

// The longer side becomes N, the other follows as dwebp -resize rounds it: N 0 for a wide
// picture, 0 N for a tall one; to PPM the bytes are dwebp's, to PNG the same picture.
TEST(DecodeLikeDwebp, ThumbnailIsDwebpResizeOfTheLongerSide) {
    VELMAR_REQUIRE_LIBWEBP_TOOLS();
    TempDir dir;
    const struct {
        std::string file;
        std::string size;
        std::vector<std::string> resize;
    } cases[] = {
        {"made-noise-lossy-1024x640.webp", "100", {"100", "0"}},
        {"made-lossy-1x13.webp", "5", {"0", "5"}},
        {"made-lossy-31x13.webp", "64", {"64", "0"}},
        {"made-lossy-alpha-64x48.webp", "10", {"10", "0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string webp = madeWebPFile(c.file);
        const auto run = runTool({"thumbnail", webp, dir.file("ours.ppm"), "--size", c.size});
        ASSERT_EQ(run.status, 0) << run.err;
        ASSERT_EQ(runProcess({VELMAR_DWEBP, "-quiet", "-resize", c.resize[0], c.resize[1], webp,
                              "-ppm", "-o", dir.file("theirs.ppm")})
                      .status,
                  0);
        EXPECT_TRUE(readBytes(dir.file("ours.ppm")) == readBytes(dir.file("theirs.ppm")));
        ASSERT_EQ(runTool({"thumbnail", webp, dir.file("ours.png"), "--size", c.size}).status, 0);
        ASSERT_EQ(runTool({"decode", dir.file("ours.png"), dir.file("png.ppm")}).status, 0);
        EXPECT_TRUE(readBytes(dir.file("png.ppm")) == readBytes(dir.file("theirs.ppm")));
    }
}

TEST(EncodeLikeCwebp, LosslessAndLossyFilesAreWhatCwebpWrites) {
    VELMAR_REQUIRE_LIBWEBP_TOOLS();
    TempDir dir;
    const struct {
        const char* name;
        std::vector<std::string> ours, theirs;
    } settings[] = {
        {"the defaults, cwebp's", {}, {}},
        {"lossless q60 m3",
         {"--lossless", "-q", "60", "-m", "3"},
         {"-lossless", "-q", "60", "-m", "3"}},
        {"lossy q75 m4", {"--lossy", "--quality", "75", "--method", "4"}, {"-q", "75", "-m", "4"}},
        {"lossy q30 m0", {"--lossy", "--quality", "30", "--method", "0"}, {"-q", "30", "-m", "0"}},
    };
    for (const bool alpha : {false, true}) {
        // The PNG input, written by the tool from a made WebP file.
        const std::string webp = dir.file("source.webp");
        const std::string png = dir.file(alpha ? "rgba.png" : "rgb.png");
        writeBytes(webp, makeWebP(150, 97, {true, alpha}));
        ASSERT_EQ(runTool({"decode", webp, png}).status, 0);
        for (const auto& s : settings) {
            SCOPED_TRACE(fmt::format("{}, alpha {}", s.name, alpha));
            std::vector<std::string> ours = {"encode", png, dir.file("ours.webp")};
            ours.insert(ours.end(), s.ours.begin(), s.ours.end());
            const auto run = runTool(ours);
            ASSERT_EQ(run.status, 0) << run.err;
            std::vector<std::string> theirs = {VELMAR_CWEBP, "-quiet"};
            theirs.insert(theirs.end(), s.theirs.begin(), s.theirs.end());
            theirs.insert(theirs.end(), {png, "-o", dir.file("theirs.webp")});
            ASSERT_EQ(runProcess(theirs).status, 0);
            EXPECT_EQ(readBytes(dir.file("ours.webp")), readBytes(dir.file("theirs.webp")));
        }
    }
}

}  // namespace
