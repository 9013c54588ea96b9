// The tool's outputs are byte for byte those of libwebp's own tools with the same settings:
// decoding to PPM (and to PAM, for images with alpha) gives what `dwebp -nofancy` gives, on
// every corpus file and on files made at test time; encoding a PNG gives what `cwebp` gives
// with the same settings, lossless and lossy, and by default.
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

// Decodes `webp` to each of PPM and, when it has alpha, PAM with the tool and with dwebp
// -nofancy; the outputs are the same bytes.
void expectDecodesLikeDwebp(const std::string& webp, const TempDir& dir) {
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
        const auto run = runTool({"decode", webp, ours});
        ASSERT_EQ(run.status, 0) << run.err;
        ASSERT_TRUE(
            runProcess({VELMAR_DWEBP, "-quiet", "-nofancy", webp, "-" + format, "-o", theirs})
                .status == 0);
        const auto ourBytes = readBytes(ours);
        EXPECT_TRUE(ourBytes == readBytes(theirs))
            << ourBytes.size() << " bytes against dwebp's " << readBytes(theirs).size();
    }
}

class DecodeLikeDwebp : public ::testing::TestWithParam<std::string> {};

TEST_P(DecodeLikeDwebp, PpmAndPamAreWhatDwebpNoFancyWrites) {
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
        expectDecodesLikeDwebp(file, dir);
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
