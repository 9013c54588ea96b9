// encode is cwebp: with the same flags (cwebp's spellings, or the tool's own), and with none,
// the tool writes the bytes cwebp writes, for pictures with and without alpha, colour and
// grey, of odd sizes; a photograph from a camera's JPEG comes out within 1% of cwebp's size.
#include <fmt/format.h>
#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>

#include "CliSupport.h"
#include "PictureFixtures.h"

using namespace velmar::test;

namespace {

// An empty VELMAR_CWEBP means there is no cwebp to compare against, so every test that needs it
// skips instead of failing.
bool haveCwebp() {
    return std::string(VELMAR_CWEBP).size() > 0;
}

// GTEST_SKIP returns from the test body, so nothing after this line runs when cwebp is absent; the
// bare if makes it usable only as a statement of its own.
#define VELMAR_REQUIRE_CWEBP() \
    if (!haveCwebp())          \
    GTEST_SKIP() << "cwebp not found (Debian package webp)"

// The pictures each flag set is tried on: PNG files without metadata.
struct Input {
    const char* name;
    PngPicture picture;
};

std::vector<Input> inputs() {
    // 53 x 37 with one channel at 8 bits; neither side is a multiple of 16.
    PngPicture grey{53, 37, 1, 8, {}, {}};
    // Each sample is column times 4 plus row times 2, cast to a byte. For example, x 52 and y 36
    // give 208 + 72 = 280, which the cast stores as 24, so the grey picture wraps back to dark
    // near its bottom right.
    for (int i = 0; i < 53 * 37; ++i)
        grey.samples.push_back(static_cast<std::uint8_t>((i % 53) * 4 + (i / 53) * 2));
    // Three channels, four channels and one channel, each at 8 bits and with empty metadata, so
    // every flag set meets a picture with alpha, one without and a grey one.
    return {
        {"RGB", {96, 64, 3, 8, rgbPattern(96, 64), {}}},
        {"RGBA", {75, 49, 4, 8, rgbaPattern(75, 49, true), {}}},
        {"grey", grey},
    };
}

// One flag set: the tool's arguments and cwebp's (the same unless the tool's spelling is
// tried).
struct Flags {
    const char* name;
    std::vector<std::string> ours;
    std::vector<std::string> theirs;
};

// gtest names a case by its flag set.
void PrintTo(const Flags& flags, std::ostream* out) {
    *out << flags.name;
}

// Both argument lists get the same words, for flags the tool spells as cwebp does.
Flags same(const char* name, std::vector<std::string> flags) {
    return {name, flags, flags};
}

// Each entry becomes its own test, named by its first field, so names must be unique gtest
// identifiers. Entries whose two lists differ require the tool's spellings (an attached value,
// --key=value, a comma-separated --qrange) to give cwebp's bytes. Sets that put -preset before or
// after other flags require the tool to apply them in the order given, because only the resulting
// bytes are compared.
const Flags kFlagSets[] = {
    same("Defaults", {}),
    same("Quality", {"-q", "82.5"}),
    same("Method6", {"-m", "6"}),
    same("Method0Quality30", {"-m", "0", "-q", "30"}),
    {"QualityAttached", {"-q80"}, {"-q", "80"}},
    {"ToolSpellings",
     {"--quality=40", "--method", "5", "--sns=20"},
     {"-q", "40", "-m", "5", "-sns", "20"}},
    same("Lossless", {"-lossless"}),
    same("LosslessEffort", {"-lossless", "-q", "100", "-m", "6"}),
    same("LosslessPreset9", {"-z", "9"}),
    same("LosslessPreset0", {"-z", "0"}),
    same("LosslessPresetIgnoredWithQuality", {"-z", "5", "-q", "50"}),
    same("LosslessPresetIgnoredWithMethodBefore", {"-m", "2", "-z", "3"}),
    same("NearLossless", {"-near_lossless", "60"}),
    {"NearLosslessToolSpelling", {"--near-lossless=40"}, {"-near_lossless", "40"}},
    same("SharpYuv", {"-sharp_yuv"}),
    same("PresetPhoto", {"-preset", "photo"}),
    same("PresetPicture", {"-preset", "picture", "-q", "60"}),
    same("PresetDrawing", {"-preset", "drawing"}),
    same("PresetIcon", {"-preset", "icon"}),
    same("PresetText", {"-preset", "text"}),
    same("PresetDefault", {"-q", "55", "-preset", "default"}),
    same("PresetResetsWhatCameBefore", {"-m", "6", "-sns", "10", "-preset", "photo"}),
    same("PresetThenOptions", {"-preset", "photo", "-m", "6", "-f", "10"}),
    same("PresetTurnsLosslessOff", {"-lossless", "-preset", "text"}),
    same("PresetKeepsNoAlpha", {"-noalpha", "-preset", "icon"}),
    same("TargetSize", {"-size", "2500"}),
    same("TargetPsnr", {"-psnr", "38"}),
    same("TargetSizeInThreePasses", {"-size", "2500", "-pass", "3"}),
    same("QualityRange", {"-qrange", "30", "60"}),
    {"QualityRangeToolSpelling", {"--qrange=30,60"}, {"-qrange", "30", "60"}},
    same("QualityRangeClamped", {"-qrange", "-5", "200"}),
    same("Autofilter", {"-af"}),
    same("FilterStrength", {"-f", "20"}),
    same("Sharpness", {"-sharpness", "5"}),
    same("Strong", {"-strong"}),
    same("NoStrong", {"-nostrong"}),
    same("Sns", {"-sns", "0"}),
    same("Segments", {"-segments", "1"}),
    same("PartitionLimit", {"-partition_limit", "50"}),
    same("HintPhoto", {"-hint", "photo"}),
    same("HintGraphLossless", {"-hint", "graph", "-lossless"}),
    same("AlphaMethod0", {"-alpha_method", "0"}),
    same("AlphaFilterNone", {"-alpha_filter", "none"}),
    same("AlphaFilterBest", {"-alpha_filter", "best"}),
    same("AlphaQuality", {"-alpha_q", "50"}),
    same("AlphaCleanup", {"-alpha_cleanup"}),
    same("NoAlpha", {"-noalpha"}),
    same("NoAlphaLossless", {"-noalpha", "-lossless"}),
    same("Exact", {"-exact"}),
    same("ExactLossless", {"-exact", "-lossless"}),
    same("Threads", {"-mt"}),
    same("Preprocessing", {"-pre", "2"}),
    same("JpegLike", {"-jpeg_like"}),
    same("LowMemory", {"-low_memory"}),
    same("MetadataAll", {"-metadata", "all"}),
};

// Holds no state; each test reads its flag set through GetParam.
class EncodeLikeCwebp : public ::testing::TestWithParam<Flags> {};

// For each of the three inputs, a PNG is written, encoded by the tool and by cwebp with the set's
// flags, and the two files are compared byte for byte.
TEST_P(EncodeLikeCwebp, WritesTheBytesCwebpWrites) {
    VELMAR_REQUIRE_CWEBP();
    const Flags& flags = GetParam();
    TempDir dir;
    for (const auto& input : inputs()) {
        SCOPED_TRACE(input.name);
        // The PNG is named after the input, but ours.webp and theirs.webp are reused and
        // overwritten for each input.
        const std::string png = dir.file(std::string(input.name) + ".png");
        writeBytes(png, makePng(input.picture));
        // --quiet goes before the set's flags, so the set's flags are parsed after it.
        std::vector<std::string> ours = {"encode", png, dir.file("ours.webp"), "--quiet"};
        ours.insert(ours.end(), flags.ours.begin(), flags.ours.end());
        const auto run = runTool(ours);
        ASSERT_EQ(run.status, 0) << run.err;
        // With --quiet, a successful encode must print nothing on stderr.
        EXPECT_EQ(run.err, "");
        std::vector<std::string> theirs = {VELMAR_CWEBP, "-quiet"};
        theirs.insert(theirs.end(), flags.theirs.begin(), flags.theirs.end());
        theirs.insert(theirs.end(), {png, "-o", dir.file("theirs.webp")});
        const auto cwebp = runProcess(theirs);
        ASSERT_EQ(cwebp.status, 0) << cwebp.err;
        const Bytes ourBytes = readBytes(dir.file("ours.webp"));
        // A mismatch reports both sizes, which shows at once whether the difference is in settings
        // or in a few bytes.
        EXPECT_TRUE(ourBytes == readBytes(dir.file("theirs.webp")))
            << ourBytes.size() << " bytes against cwebp's "
            << readBytes(dir.file("theirs.webp")).size();
    }
}

// The name lambda turns each entry into a test such as
// FlagSets/EncodeLikeCwebp.WritesTheBytesCwebpWrites/Quality.
INSTANTIATE_TEST_SUITE_P(FlagSets, EncodeLikeCwebp, ::testing::ValuesIn(kFlagSets),
                         [](const ::testing::TestParamInfo<Flags>& flags) {
                             return std::string(flags.param.name);
                         });

// A photograph as a camera stores it: smooth light, edges, texture and sensor noise, 4:2:0
// JPEG at quality 90.
Bytes cameraJpeg(int w, int h) {
    Bytes rgb;
    // A fixed, nonzero xorshift seed makes the grain the same on every run, so both encoders
    // always see the same file.
    std::uint32_t noise = 2463534242u;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // The three shift-and-xor steps of a 32-bit xorshift advance the generator once per
            // pixel.
            noise ^= noise << 13;
            noise ^= noise >> 17;
            noise ^= noise << 5;
            // The remainder 0 to 8 shifted down gives a grain from -4 to 4.
            const int grain = static_cast<int>(noise % 9) - 4;
            // The sky is the top third with a ragged lower edge. For example, with h 480 and x 10,
            // (100 % 23) is 8, so rows up to 167 are sky.
            const bool sky = y < h / 3 + (x * x) % 23;
            // Diagonal bands: (x/3 + y/5) % 7 times 3 gives levels 0 to 18 in steps of 3.
            const int texture = ((x / 3 + y / 5) % 7) * 3;
            const int r = sky ? 90 + y / 3 : 70 + texture + (x * 60) / w;
            const int g = sky ? 140 + y / 4 : 110 + texture / 2 + (y * 40) / h;
            const int b = sky ? 210 - x / 8 : 50 + texture;
            // Grain is added to each channel and clamped, so the sky's 210 - x/8 and the bright
            // rows stay within 0 to 255.
            for (const int v : {r, g, b})
                rgb.push_back(static_cast<std::uint8_t>(std::clamp(v + grain, 0, 255)));
        }
    }
    // 3 components, no metadata, JPEG quality 90.
    return makeJpeg({w, h, 3, rgb, {}, 90});
}

TEST(EncodeLikeCwebp, APhotoFromACameraIsWithinOnePercentOfCwebpsSize) {
    VELMAR_REQUIRE_CWEBP();
    TempDir dir;
    writeBytes(dir.file("photo.jpg"), cameraJpeg(640, 480));
    // No --quiet and no flags: the tool's defaults are compared with cwebp's, and stderr carries
    // the summary checked below.
    const auto run = runTool({"encode", dir.file("photo.jpg"), dir.file("ours.webp")});
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(
        runProcess({VELMAR_CWEBP, "-quiet", dir.file("photo.jpg"), "-o", dir.file("theirs.webp")})
            .status,
        0);
    const double ours = static_cast<double>(readBytes(dir.file("ours.webp")).size());
    const double theirs = static_cast<double>(readBytes(dir.file("theirs.webp")).size());
    // The tolerance scales with cwebp's size. For example, 40000 bytes from cwebp allows 39600 to
    // 40400 from the tool.
    EXPECT_LE(std::abs(ours - theirs), theirs * 0.01) << ours << " bytes against " << theirs;
    // The summary must report a lossy encode, so a JPEG input with no flags is encoded lossy.
    EXPECT_THAT(run.err, ::testing::HasSubstr(", lossy\n"));
}

}  // namespace
