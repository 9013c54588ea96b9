// Animated WebP files through the tool: info says what they are (frames, loop count,
// durations), decode gives any frame as shown, and memory follows the data that arrived.
#include <fmt/format.h>
#include <gmock/gmock.h>

#include "CliSupport.h"
#include "tessik/Error.h"
#include "tessik/StreamAccessFactory.h"

using namespace velmar::test;
using ::testing::HasSubstr;

namespace {

// Three frames of 24 x 16; the expected texts below spell out "3 frames", "ANMF x 3" and "1 to 3",
// so they must change with kFrames.
constexpr int kWidth = 24, kHeight = 16, kFrames = 3;

// Frame `index` (from 0) of makeAnimatedWebP's animation, as RGBA.
Bytes expectedFrame(int index) {
    // Every frame starts from the same pattern, so frames differ only in the first byte of each
    // pixel.
    Bytes pixels = rgbaPattern(kWidth, kHeight, false);
    // Stepping by 4 touches byte 0 of each RGBA pixel. The cast wraps the sum modulo 256: for
    // frame index 2 it adds 80, so a byte of 200 becomes 24 (280 - 256).
    for (std::size_t p = 0; p < pixels.size(); p += 4)
        pixels[p] = static_cast<std::uint8_t>(pixels[p] + 40 * index);
    return pixels;
}

// The `region` of an RGBA picture `width` wide.
Bytes regionOf(const Bytes& rgba, int width, int x, int y, int w, int h) {
    Bytes out;
    for (int row = y; row < y + h; ++row) {
        // Offset of the region's first pixel in this row. For width 24, x 3 and row 5 it is (5 *
        // 24 + 3) * 4 = 492. The region must lie inside the picture, because rows are copied
        // without bounds checks.
        const auto start = rgba.begin() + (static_cast<long>(row) * width + x) * 4;
        // Each row adds w * 4 bytes, so the result is w * h * 4 bytes packed with no stride, the
        // layout a decoded region comes in.
        out.insert(out.end(), start, start + static_cast<long>(w) * 4);
    }
    return out;
}

// The tool's stdout as bytes, so it can be compared with pixel buffers.
Bytes outOf(const ProcessResult& run) {
    return Bytes(run.out.begin(), run.out.end());
}

class Animation : public ::testing::Test {
protected:
    // Each test gets a fresh animation in its own temporary folder. The 70 reappears in info as
    // each frame's duration in milliseconds.
    void SetUp() override {
        file = dir.file("anim.webp");
        writeBytes(file, makeAnimatedWebP(kWidth, kHeight, kFrames, 70));
    }
    TempDir dir;
    std::string file;
};

TEST_F(Animation, InfoSaysFramesLoopAndDurations) {
    const auto text = runTool({"info", file});
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_THAT(text.out, HasSubstr("coding:         lossless\n"));
    // A loop count of 0, as the JSON shows it, is what the text form prints as "looping forever".
    EXPECT_THAT(text.out, HasSubstr("animation:      3 frames, looping forever\n"
                                    "durations:      70, 70, 70 ms\n"));
    EXPECT_THAT(text.out, HasSubstr("ANMF x 3, "));
    const auto json = runTool({"info", "--json", file});
    ASSERT_EQ(json.status, 0) << json.err;
    EXPECT_THAT(json.out, HasSubstr("\"coding\":\"lossless\""));
    EXPECT_THAT(json.out, HasSubstr("\"frameCount\":3,\"animation\":{\"loopCount\":0,"
                                    "\"durations\":[70,70,70]}"));
    // Bits per pixel count the pixels of every frame.
    const auto size = std::filesystem::file_size(file);
    // The file size in bits is divided over all three frames, 24 * 16 * 3 = 1152 pixels, and the
    // result is printed to four decimals. A 1000-byte file gives 8000 / 1152 = 6.9444.
    EXPECT_THAT(json.out, HasSubstr(fmt::format("\"bitsPerPixel\":{:.4f}",
                                                size * 8.0 / (kWidth * kHeight * kFrames))));
}

TEST_F(Animation, EachFrameDecodesAsShown) {
    // On the command line frames count from 1, while expectedFrame counts from 0, hence frame - 1.
    for (int frame = 1; frame <= kFrames; ++frame) {
        SCOPED_TRACE(frame);
        const auto run = runTool({"decode", file, "-", "--frame", std::to_string(frame)});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(outOf(run), expectedFrame(frame - 1));
    }
    // The region 3,5,10,7 is matched against regionOf(x 3, y 5, w 10, h 7) of frame 2, which is 10
    // * 7 * 4 = 280 bytes.
    const auto region = runTool({"decode", file, "-", "--frame", "2", "--region", "3,5,10,7"});
    ASSERT_EQ(region.status, 0) << region.err;
    EXPECT_EQ(outOf(region), regionOf(expectedFrame(1), kWidth, 3, 5, 10, 7));
    // To a file, by its extension.
    ASSERT_EQ(runTool({"decode", file, dir.file("f3.pam"), "--frame=3"}).status, 0);
    // The .pam extension picks the output format; "--frame=3" also covers the equals-sign
    // spelling.
    EXPECT_EQ(pamSamples(readBytes(dir.file("f3.pam"))), expectedFrame(2));
}

TEST_F(Animation, AFrameMustBeChosenAndExist) {
    // Status 1 is for what the file cannot give: no frame chosen, a frame past the end, or a
    // region past the edge (x 20 plus width 5 reaches 25 on a 24-wide frame). Status 2 is for
    // unusable option values and adds the help hint.
    const struct {
        std::vector<std::string> args;
        int status;
        std::string err;
    } cases[] = {
        {{"decode", file, "-"},
         1,
         "velmar: " + file + ": an animation of 3 frames: choose one with --frame N (1 to 3)\n"},
        {{"decode", file, "-", "--frame", "4"},
         1,
         "velmar: " + file + ": there is no frame 4: frames are 1 to 3\n"},
        {{"decode", file, "-", "--frame", "0"},
         2,
         "velmar: --frame counts from 1, not '0'\nTry 'velmar --help'.\n"},
        {{"decode", file, "-", "--frame", "x"},
         2,
         "velmar: --frame needs an integer, not 'x'\nTry 'velmar --help'.\n"},
        {{"decode", file, "-", "--frame", "1", "--region", "20,0,5,1"},
         1,
         "velmar: " + file + ": Required region out of image bounds\n"},
    };
    for (const auto& c : cases) {
        const auto run = runTool(c.args);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.err, c.err);
        // None of these failures may write pixels to stdout.
        EXPECT_EQ(run.out, "");
    }
}

TEST_F(Animation, AStillImageIsOneFrame) {
    writeBytes(dir.file("still.webp"), makeWebP(5, 4));
    const auto first = runTool({"decode", dir.file("still.webp"), "-", "--frame", "1"});
    ASSERT_EQ(first.status, 0) << first.err;
    // Frame 1 of a still image must equal its plain decode.
    EXPECT_EQ(outOf(first), decodedPixels(dir.file("still.webp")));
    const auto second = runTool({"decode", dir.file("still.webp"), "-", "--frame", "2"});
    EXPECT_EQ(second.status, 1);
    EXPECT_EQ(second.err,
              "velmar: " + dir.file("still.webp") + ": there is no frame 2: frames are 1 to 1\n");
    EXPECT_THAT(runTool({"info", dir.file("still.webp")}).out, HasSubstr("animation:      no\n"));
}

TEST(AnimationMemory, AnAnimationCutShortCostsOnlyWhatArrived) {
    // A canvas of 8000 x 8000 would take 512 MiB of canvases; the file ends in its frames.
    TempDir dir;
    const Bytes whole = animationOnACanvas(8000);
    const std::string file = dir.file("cut.webp");
    // Dropping the last 10 bytes leaves the frame data incomplete while the header still claims
    // the large canvas.
    writeBytes(file, truncated(whole, whole.size() - 10));
    const auto run = runTool({"decode", file, dir.file("o.png"), "--frame", "1"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "velmar: " + file + ": WebP animation data ends early\n");
#if !defined(__SANITIZE_ADDRESS__)
    // The peak must stay under 64 MiB, far below what full canvases would take. The check is
    // skipped under AddressSanitizer, whose own memory overhead would swamp the measure.
    EXPECT_LT(run.peakKilobytes, 64 * 1024);
#endif
}

TEST(AnimationMemory, TheExtractorStillRefusesToReadAnAnimation) {
    // The plugin is as it was: the frames are the tool's own addition.
    WebPPlugin webp;
    const Bytes animation = makeAnimatedWebP(8, 8, 2);
    // This opens the plugin's extractor directly on the in-memory bytes as "WEBP" with no options,
    // without going through the tool's frame handling.
    const auto view = webp.extractor().createExtractor(
        tessik::StreamAccessFactory::fromMemory(animation), "WEBP", velmar::OptionMap());
    // The buffer is sized from the extractor's byteCount for a full-region read.
    Bytes pixels(view->byteCount());
    try {
        view->readRegion(tessik::RegionX::createFullRegion(view->shape()), pixels.data());
        // Reaching this line means the plugin decoded an animation.
        ADD_FAILURE() << "read an animation";
    } catch (const tessik::Error& error) {
        // The message is compared exactly, so it must match the plugin's text letter for letter.
        EXPECT_STREQ(error.what(), "Error occured during WEBP decoding");
    }
}

}  // namespace
