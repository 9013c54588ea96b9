// decode's reading options as a person uses them: a region is the same pixels as in the whole
// decode, with either upsampling and at any origin (where dwebp -crop differs); --frames
// writes every frame of an animation from one reading of the file, each frame as libwebp's
// animation decoder draws it; thumbnail and --resize scale WebP images as they are decoded,
// costing about what dwebp -resize costs, and refuse other formats saying why; mistakes in
// these options are usage errors.
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <webp/demux.h>

#include <algorithm>

#include "CliSupport.h"
#include "HttpTestSupport.h"
#include "PictureFixtures.h"
#include "SanitizedBuild.h"
#include "WebPSamples.h"

using namespace velmar::test;
using ::testing::HasSubstr;

namespace {

bool haveDwebp() {
    return std::string(VELMAR_DWEBP).size() > 0;
}

#define VELMAR_REQUIRE_DWEBP() \
    if (!haveDwebp())          \
    GTEST_SKIP() << "dwebp not found (Debian package webp)"

// The samples of a PPM file written by the tool or dwebp: what follows its three header lines.
Bytes ppmSamples(const Bytes& ppm) {
    std::size_t at = 0;
    for (int line = 0; line < 3; ++line)
        at = static_cast<std::size_t>(
                 std::find(ppm.begin() + static_cast<long>(at), ppm.end(), '\n') - ppm.begin()) +
             1;
    return Bytes(ppm.begin() + static_cast<long>(at), ppm.end());
}

Bytes rectangle(const Bytes& rgb, int width, int x, int y, int w, int h) {
    Bytes out;
    for (int row = y; row < y + h; ++row) {
        const auto start = rgb.begin() + (static_cast<long>(row) * width + x) * 3;
        out.insert(out.end(), start, start + static_cast<long>(w) * 3);
    }
    return out;
}

// Regions at every origin parity, at the corners and inside, of a made lossy file (and the
// corpus's test.webp where present) are the rectangles of the whole decode, with fancy
// upsampling and with --nofancy; the region dwebp -crop takes inside the picture is not.
TEST(DecodeOptions, ARegionIsThePixelsOfTheWholeDecode) {
    VELMAR_REQUIRE_DWEBP();
    TempDir dir;
    std::vector<std::string> files = {madeWebPFile("made-lossy-128x128.webp"),
                                      madeWebPFile("made-lossy-alpha-64x48.webp")};
    if (hasCorpus())
        files.push_back(corpusFile("test.webp"));
    for (const auto& file : files) {
        for (const bool fancy : {true, false}) {
            SCOPED_TRACE(fmt::format("{} fancy {}", file, fancy));
            const std::vector<std::string> upsampling =
                fancy ? std::vector<std::string>{} : std::vector<std::string>{"--nofancy"};
            std::vector<std::string> whole = {"decode", file, dir.file("whole.ppm")};
            whole.insert(whole.end(), upsampling.begin(), upsampling.end());
            ASSERT_EQ(runTool(whole).status, 0);
            const Bytes full = ppmSamples(readBytes(dir.file("whole.ppm")));
            WebPBitstreamFeatures features;
            const Bytes bytes = readBytes(file);
            ASSERT_EQ(WebPGetFeatures(bytes.data(), bytes.size(), &features), VP8_STATUS_OK);
            const int w = features.width, h = features.height;
            const int regions[][4] = {
                {11, 11, 30, 30},     {12, 12, 30, 30},     {0, 0, 1, 1},        {1, 0, 3, 2},
                {w - 1, h - 1, 1, 1}, {w - 5, 1, 5, h - 1}, {2, h - 3, w - 2, 3}};
            for (const auto& r : regions) {
                const std::string text = fmt::format("{},{},{},{}", r[0], r[1], r[2], r[3]);
                std::vector<std::string> args = {"decode", file, dir.file("region.ppm"), "--region",
                                                 text};
                args.insert(args.end(), upsampling.begin(), upsampling.end());
                const auto run = runTool(args);
                ASSERT_EQ(run.status, 0) << run.err;
                EXPECT_TRUE(ppmSamples(readBytes(dir.file("region.ppm"))) ==
                            rectangle(full, w, r[0], r[1], r[2], r[3]))
                    << text;
            }
            // libwebp's crop makes the crop's edges the picture's: with fancy upsampling its
            // pixels differ (with simple upsampling, at even origins, they are the same).
            std::vector<std::string> crop = {VELMAR_DWEBP, "-quiet", "-crop", "11",
                                             "11",         "30",     "30"};
            if (!fancy)
                crop.push_back("-nofancy");
            crop.insert(crop.end(), {file, "-ppm", "-o", dir.file("crop.ppm")});
            ASSERT_EQ(runProcess(crop).status, 0);
            const bool same =
                ppmSamples(readBytes(dir.file("crop.ppm"))) == rectangle(full, w, 10, 10, 30, 30);
            if (fancy) {
                EXPECT_FALSE(same) << "the fixture must show dwebp's crop edges";
            }
        }
    }
}

// Every frame, numbered from 1 in the pattern, is the frame libwebp's animation decoder draws,
// and what decode --frame N writes; the file (served over HTTP) is read once for all of them.
TEST(DecodeOptions, FramesWritesEveryFrameFromOneReading) {
    TempDir dir;
    ServedFolder served;
    const Bytes file = makeAnimatedWebP(24, 16, 4, 70, false);
    const std::string uri = served.add("anim.webp", file);
    served.resetCount();
    const auto run = runTool({"decode", uri, dir.file("frame-%02d.pam"), "--frames", "--threads"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(served.bytesSent(), file.size()) << "the file is read once";
    EXPECT_EQ(entriesOf(dir.path()), (std::vector<std::string>{"frame-01.pam", "frame-02.pam",
                                                               "frame-03.pam", "frame-04.pam"}));

    WebPAnimDecoderOptions options;
    ASSERT_TRUE(WebPAnimDecoderOptionsInit(&options));
    options.color_mode = MODE_RGBA;
    const WebPData data = {file.data(), file.size()};
    WebPAnimDecoder* decoder = WebPAnimDecoderNew(&data, &options);
    ASSERT_NE(decoder, nullptr);
    writeBytes(served.file("local.webp"), file);
    for (int frame = 1; WebPAnimDecoderHasMoreFrames(decoder); ++frame) {
        SCOPED_TRACE(frame);
        std::uint8_t* canvas = nullptr;
        int timestamp = 0;
        ASSERT_TRUE(WebPAnimDecoderGetNext(decoder, &canvas, &timestamp));
        const Bytes written =
            pamSamples(readBytes(dir.file(fmt::format("frame-{:02}.pam", frame))));
        EXPECT_TRUE(written == Bytes(canvas, canvas + 24 * 16 * 4));
        const auto one =
            runTool({"decode", served.file("local.webp"), "-", "--frame", std::to_string(frame)});
        ASSERT_EQ(one.status, 0) << one.err;
        EXPECT_TRUE(written == Bytes(one.out.begin(), one.out.end()));
    }
    WebPAnimDecoderDelete(decoder);

    // A region of each; a still image is one frame; %% is a per cent sign.
    const auto regions = runTool({"decode", served.file("local.webp"), dir.file("r%d.raw"),
                                  "--frames", "--region", "2,3,5,4"});
    ASSERT_EQ(regions.status, 0) << regions.err;
    EXPECT_EQ(readBytes(dir.file("r4.raw")).size(), 5u * 4 * 4);
    writeBytes(dir.file("still.webp"), makeWebP(5, 4));
    ASSERT_EQ(
        runTool({"decode", dir.file("still.webp"), dir.file("100%%-%d.pam"), "--frames"}).status,
        0);
    EXPECT_EQ(pamSamples(readBytes(dir.file("100%-1.pam"))), decodedPixels(dir.file("still.webp")));
}

// thumbnail scales as libwebp decodes: the whole picture is never held, so a thumbnail of a
// large picture costs about what dwebp -resize costs, far less than the picture.
TEST(DecodeOptions, AThumbnailCostsWhatDwebpResizeCosts) {
    VELMAR_REQUIRE_DWEBP();
    if (!kMeasuresOwnMemory)
        GTEST_SKIP() << "resident memory is not the tool's own under a sanitizer";
    TempDir dir;
    const int w = 4000, h = 3000;
    {
        EncodeSettings settings;
        settings.lossless = false;
        settings.method = 0;
        writeBytes(dir.file("large.webp"), encodeWebP(rgbaPattern(w, h, false), w, h, settings));
    }
    const long pictureKilobytes = static_cast<long>(w) * h * 3 / 1024;
    const auto measured = [&](std::vector<std::string> command) {
        command.insert(command.begin(), {"/usr/bin/time", "-f", "peak %M"});
        const auto run = runProcess(command);
        EXPECT_EQ(run.status, 0) << run.err;
        const auto at = run.err.rfind("peak ");
        return at == std::string::npos ? 0L : std::stol(run.err.substr(at + 5));
    };
    const long ours = measured(
        {VELMAR_TOOL, "thumbnail", dir.file("large.webp"), dir.file("ours.ppm"), "--size", "256"});
    const long theirs = measured({VELMAR_DWEBP, "-quiet", "-resize", "256", "0",
                                  dir.file("large.webp"), "-ppm", "-o", dir.file("theirs.ppm")});
    EXPECT_TRUE(readBytes(dir.file("ours.ppm")) == readBytes(dir.file("theirs.ppm")));
    EXPECT_LT(ours, pictureKilobytes / 3) << "dwebp: " << theirs << " KiB";
    // The tool's own libraries and plugins, in a debug build, add a few MiB of their own.
    EXPECT_LT(ours, theirs + 16 * 1024) << "dwebp: " << theirs << " KiB";
}

TEST(DecodeOptions, ScaledReadsOfOtherFormatsAndAnimationsAreRefusedSayingWhy) {
    TempDir dir;
    writeBytes(dir.file("a.png"), makePng({8, 6, 3, 8, rgbPattern(8, 6), {}}));
    writeBytes(dir.file("anim.webp"), makeAnimatedWebP(8, 8, 2));
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"thumbnail", dir.file("a.png"), dir.file("t.png"), "--size", "4"},
         dir.file("a.png") +
             ": PNG images have no scaled read: --resize and thumbnail scale WebP images as "
             "they are decoded"},
        {{"decode", dir.file("a.png"), dir.file("t.png"), "--resize", "4,0"},
         dir.file("a.png") +
             ": PNG images have no scaled read: --resize and thumbnail scale WebP images as "
             "they are decoded"},
        {{"thumbnail", dir.file("anim.webp"), dir.file("t.png"), "--size", "4"},
         dir.file("anim.webp") + ": an animation has no scaled read"},
        {{"thumbnail", madeWebPFile("made-lossy-31x13.webp"), dir.file("t.png"), "--size", "4",
          "--region", "30,0,2,2"},
         madeWebPFile("made-lossy-31x13.webp") + ": Required region out of image bounds"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0]);
        const auto run = runTool(c.args);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "velmar: " + c.err + "\n");
        EXPECT_FALSE(std::filesystem::exists(dir.file("t.png")));
    }
}

TEST(DecodeOptions, MistakesInTheOptionsAreUsageErrors) {
    TempDir dir;
    const std::string in = madeWebPFile("made-lossy-31x13.webp");
    const std::string resize =
        "--resize needs W,H: two integers from 0 to 16383, not both 0 (a 0 keeps the aspect "
        "ratio), not ";
    const std::string pattern =
        "--frames needs OUT with one frame number, as %d or %03d (frame-%03d.png): ";
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"decode", in, "o.ppm", "--resize", "10"}, resize + "'10'"},
        {{"decode", in, "o.ppm", "--resize", "0,0"}, resize + "'0,0'"},
        {{"decode", in, "o.ppm", "--resize", "-1,5"}, resize + "'-1,5'"},
        {{"decode", in, "o.ppm", "--resize", "16384,1"}, resize + "'16384,1'"},
        {{"decode", in, "o.ppm", "--resize", "4,4,"}, resize + "'4,4,'"},
        {{"decode", in, "o.ppm", "--resize", "4,4", "--frame", "1"},
         "--resize scales still images: it takes no --frame or --frames"},
        {{"decode", in, "o%d.ppm", "--frames", "--frame", "1"},
         "--frame and --frames go apart: one frame, or every frame"},
        {{"decode", in, "o.ppm", "--frames"}, pattern + "'o.ppm' has none"},
        {{"decode", in, "o%d-%d.ppm", "--frames"}, pattern + "'o%d-%d.ppm' has more than one"},
        {{"decode", in, "o%s.ppm", "--frames"},
         pattern + "'o%s.ppm' has a % that is not %d, %0Nd, %Nd or %%"},
        {{"decode", in, "-", "--frames"},
         "--frames writes files: OUT must be a name with %d, not -"},
        {{"thumbnail", in, "o.ppm"}, "thumbnail needs --size N, the longer side in pixels"},
        {{"thumbnail", in, "o.ppm", "--size", "0"},
         "--size needs a side of 1 to 16383 pixels, not '0'"},
        {{"thumbnail", in, "o.ppm", "--size", "16384"},
         "--size needs a side of 1 to 16383 pixels, not '16384'"},
        {{"thumbnail", in}, "thumbnail needs IMAGE and OUT (or IMAGE -o OUT)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(fmt::format("{}", fmt::join(c.args, " ")));
        ProcessOptions here;
        here.workingDirectory = dir.path().string();
        const auto run = runTool(c.args, here);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err, "velmar: " + c.err + "\nTry 'velmar --help'.\n");
    }
    EXPECT_EQ(entriesOf(dir.path()), std::vector<std::string>{});
}

TEST(DecodeOptions, TheHelpSaysEachOption) {
    const auto decode = runTool({"help", "decode"});
    for (const char* said : {"--resize W,H", "--nofancy, --no-fancy", "--frames", "dwebp -crop"})
        EXPECT_THAT(decode.out, HasSubstr(said));
    const auto thumbnail = runTool({"thumbnail", "--help"});
    EXPECT_EQ(thumbnail.status, 0);
    EXPECT_THAT(thumbnail.out, ::testing::StartsWith("usage: velmar thumbnail"));
    EXPECT_EQ(runTool({"help", "thumbnail"}).out, thumbnail.out);
    EXPECT_THAT(runTool({"--help"}).out, HasSubstr("  thumbnail IMAGE OUT --size N"));
}

}  // namespace
