// Animations through the built tool: `animate` makes img2webp's file, byte for byte, from the
// same frames and options; `encode` keeps every frame of an animated input (GIF, APNG, animated
// WebP) with its timing, a GIF giving the frames and durations gif2webp gives.
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <webp/demux.h>

#include <map>
#include <optional>

#include "ApngFixtures.h"
#include "CliSupport.h"
#include "GifFixtures.h"
#include "LibwebpAnimation.h"
#include "PictureFixtures.h"

using namespace velmar::test;
using ::testing::HasSubstr;

namespace {

// Frames as libwebp shows them, alpha 0 pixels made (0, 0, 0, 0): an encoder may keep any
// colour under full transparency.
std::vector<Bytes> visible(std::vector<Bytes> frames) {
    // Frames are RGBA, four bytes a pixel, p + 3 being alpha; a pixel such as (12, 34, 56, 0)
    // becomes (0, 0, 0, 0) so that only what shows is compared.
    for (Bytes& frame : frames) {
        for (std::size_t p = 0; p < frame.size(); p += 4) {
            if (frame[p + 3] == 0)
                std::fill_n(frame.begin() + static_cast<long>(p), 3, 0);
        }
    }
    return frames;
}

// The tool paths come in as C strings; an empty one means the tool was not found, and the tests
// that need it skip.
bool haveTool(const char* path) {
    return path[0] != '\0';
}

// A picture of `channels` samples unlike the others of its animation (`index`).
Bytes framePixels(int w, int h, int channels, int index) {
    // Each pixel's four samples come from x, y and index; alpha is 0, 128 or 255. Traced for x =
    // 1, y = 2, index = 1: red (9 + 50) % 256 = 59, green (26 + 20) = 46, blue (15 + 90) = 105,
    // alpha (1 + 3) % 7 = 4, not 0, then (2 + 1) % 3 = 0, so 128. One channel keeps red only, two
    // keep red and alpha, three or four the first samples in order.
    Bytes pixels;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const int c[4] = {
                (x * 9 + index * 50) % 256, (y * 13 + index * 20) % 256,
                ((x + y) * 5 + index * 90) % 256,
                (x + index * 3) % 7 == 0 ? 0 : ((x * y + index) % 3 == 0 ? 128 : 255)};
            if (channels <= 2) {
                pixels.push_back(static_cast<std::uint8_t>(c[0]));
                if (channels == 2)
                    pixels.push_back(static_cast<std::uint8_t>(c[3]));
            } else {
                for (int i = 0; i < channels; ++i)
                    pixels.push_back(static_cast<std::uint8_t>(c[i]));
            }
        }
    }
    return pixels;
}

class Animate : public ::testing::Test {
protected:
    void SetUp() override {
        // PNG frames of every kind: RGBA, RGB, grey, grey with alpha.
        const int channels[] = {4, 3, 4, 1, 2, 4};
        for (int i = 0; i < 6; ++i) {
            frames.push_back(dir.file(fmt::format("f{}.png", i)));
            writeBytes(frames.back(),
                       makePng({24, 16, channels[i], 8, framePixels(24, 16, channels[i], i), {}}));
        }
    }

    // The frames named f0..f5 in `args` put at their places.
    std::vector<std::string> withFrames(const std::vector<std::string>& args) const {
        // A two-character argument "f" plus a digit is replaced by that frame's path, so "f3"
        // becomes f3.png in dir; anything else is passed on unchanged.
        std::vector<std::string> out;
        for (const auto& arg : args) {
            if (arg.size() == 2 && arg[0] == 'f' && std::isdigit(arg[1]))
                out.push_back(frames[static_cast<std::size_t>(arg[1] - '0')]);
            else
                out.push_back(arg);
        }
        return out;
    }

    TempDir dir;
    std::vector<std::string> frames;
};

// The same frames and options give img2webp's file: its defaults (lossless, quality 75, method
// 4, 100 ms, looping forever), its file options wherever they are, its frame options for the
// frames after them.
TEST_F(Animate, MakesImg2webpsFileByteForByte) {
    if (!haveTool(VELMAR_IMG2WEBP))
        GTEST_SKIP() << "img2webp not installed";
    // File options (-loop, -kmin, -kmax, -min_size) appear in various places, frame options
    // (-lossy, -lossless, -mixed, -q, -m, -d) before the frames they govern, and a frame may be
    // repeated.
    const std::vector<std::vector<std::string>> cases = {
        {"f0", "f1", "f2"},
        {"f0"},
        {"-loop", "3", "f0", "f1", "f2", "f3"},
        {"-lossy", "f0", "f1", "f2"},
        {"-lossy", "-q", "50", "-m", "2", "f0", "f1", "f4", "f5"},
        {"-d", "250", "f0", "f1", "-d", "40", "f2", "-d", "1000", "f3"},
        {"f0", "-lossy", "-q", "30", "f1", "-lossless", "f2", "-q", "90", "-m", "6", "f3"},
        {"-mixed", "-q", "60", "f0", "f1", "-lossy", "f2", "f3", "f4"},
        {"-kmin", "1", "-kmax", "2", "f0", "f1", "f2", "f3", "f4", "f5"},
        {"-kmax", "0", "-lossy", "f0", "f1", "f2"},
        {"-min_size", "f0", "f1", "f0", "f1"},
        {"f3", "f4", "-loop", "1", "f5", "-m", "0", "f0"},
    };
    for (const auto& args : cases) {
        const std::vector<std::string> given = withFrames(args);
        SCOPED_TRACE(::testing::PrintToString(args));
        // The same arguments go to the reference tool, writing theirs.webp, and to animate,
        // writing ours.webp; the two files must match byte for byte.
        std::vector<std::string> theirs = {VELMAR_IMG2WEBP};
        theirs.insert(theirs.end(), given.begin(), given.end());
        theirs.insert(theirs.end(), {"-o", dir.file("theirs.webp")});
        const auto reference = runProcess(theirs);
        ASSERT_EQ(reference.status, 0) << reference.err;
        std::vector<std::string> ours = {"animate"};
        ours.insert(ours.end(), given.begin(), given.end());
        ours.insert(ours.end(), {"-o", dir.file("ours.webp")});
        const auto run = runTool(ours);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(readBytes(dir.file("ours.webp")), readBytes(dir.file("theirs.webp")));
        // Counts frame arguments, repeats included, so "f0 f1 f0 f1" gives 4.
        const auto frameCount = std::count_if(args.begin(), args.end(), [](const std::string& a) {
            return a.size() == 2 && a[0] == 'f' && std::isdigit(a[1]);
        });
        // The summary on stderr names the output, its 24 x 16 size, the frame count and the file's
        // size in bytes.
        EXPECT_EQ(run.err, fmt::format("{}: 24 x 16, {} frames, {} bytes\n", dir.file("ours.webp"),
                                       frameCount, readBytes(dir.file("ours.webp")).size()));
    }
}

TEST_F(Animate, GivesEveryFrameWithItsDuration) {
    // "-d 70" before frames[1] holds for frames[1] and frames[3], while frames[0] keeps the
    // default 100; "-o -" writes the file to standard output, and --quiet leaves stderr empty.
    const auto run = runTool({"animate", "-loop", "2", frames[0], "-d", "70", frames[1], frames[3],
                              "-o", "-", "--quiet"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const LibwebpAnimation animation = shownByLibwebp(Bytes(run.out.begin(), run.out.end()));
    EXPECT_EQ(animation.durations, (std::vector<int>{100, 70, 70}));
    EXPECT_EQ(animation.loopCount, 2u);
    ASSERT_EQ(animation.frames.size(), 3u);
    // Lossless: each frame as its PNG holds it (grey repeated, opaque without alpha).
    const Bytes grey = framePixels(24, 16, 1, 3);
    Bytes expected;
    for (const std::uint8_t g : grey)
        expected.insert(expected.end(), {g, g, g, 255});
    EXPECT_EQ(animation.frames[2], expected);
}

// Every case must leave no output file. Status 1 is for inputs that cannot be used, 2 for usage
// errors, which end with the "Try" line; the messages show -d takes 1 to 16777215 and -loop 0 to
// 65535. An empty err checks only the "velmar: " prefix, as for a missing file or -q 101.
TEST_F(Animate, RefusesFramesItCannotPutTogether) {
    writeBytes(dir.file("small.png"), makePng({12, 10, 3, 8, framePixels(12, 10, 3, 0), {}}));
    writeBytes(dir.file("anim.webp"), makeAnimatedWebP(24, 16, 2));
    const std::string out = dir.file("out.webp");
    const struct {
        std::vector<std::string> args;
        int status;
        std::string err;
    } cases[] = {
        {{"animate", frames[0], dir.file("small.png"), "-o", out},
         1,
         fmt::format("velmar: {}: 12 x 10 pixels, where the first frame ({}) is 24 x 16: every "
                     "frame has its size\n",
                     dir.file("small.png"), frames[0])},
        {{"animate", frames[0], dir.file("anim.webp"), "-o", out},
         1,
         fmt::format("velmar: {}: an animation of 2 frames; animate takes still pictures\n",
                     dir.file("anim.webp"))},
        {{"animate", frames[0], dir.file("none.png"), "-o", out}, 1, ""},
        {{"animate", frames[0], frames[1]},
         2,
         "velmar: animate needs -o OUT\nTry 'velmar --help'.\n"},
        {{"animate", "-o", out},
         2,
         "velmar: animate needs at least one FRAME\nTry 'velmar --help'.\n"},
        {{"animate", "-d", "0", frames[0], "-o", out},
         2,
         "velmar: -d needs an integer from 1 to 16777215, not '0'\nTry 'velmar --help'.\n"},
        {{"animate", "-loop", "-1", frames[0], "-o", out},
         2,
         "velmar: -loop needs an integer from 0 to 65535, not '-1'\nTry 'velmar --help'.\n"},
        {{"animate", "-q", "101", frames[0], "-o", out}, 1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const auto run = runTool(c.args);
        EXPECT_EQ(run.status, c.status);
        if (!c.err.empty()) {
            EXPECT_EQ(run.err, c.err);
        } else {
            EXPECT_THAT(run.err, ::testing::StartsWith("velmar: "));
        }
        EXPECT_FALSE(std::filesystem::exists(out));
    }
}

// GIFs of every way frames are composed, as files gif2webp is given.
std::vector<GifFile> someGifs() {
    // at copies a GifImage and sets its position, disposal, transparent index (-1 for none) and
    // delay.
    const auto palette = gifPalette(16);
    const auto at = [](GifImage image, std::uint16_t left, std::uint16_t top, std::uint8_t disposal,
                       int transparent, std::uint16_t delay) {
        image.left = left;
        image.top = top;
        image.disposal = disposal;
        image.transparent = transparent;
        image.delay = delay;
        return image;
    };
    // Interlaced, with a palette of its own, placed at (5, 3) with transparent index 1 and a delay
    // of 3.
    GifImage interlaced = at(gifImage(9, 7, 16, 4), 5, 3, 0, 1, 3);
    interlaced.interlaced = true;
    interlaced.localColours = gifPalette(16, 77);
    // The first GIF mixes disposals 0, 2, 3 and 1 with frames that cover only part of a 30 x 20
    // canvas; the second carries XMP; the third has two full frames with no transparency. The
    // fifth and sixth fields are the ICC and XMP texts.
    return {
        {30,
         20,
         palette,
         0,
         "",
         "",
         {at(gifImage(30, 20, 16), 0, 0, 0, -1, 10), at(gifImage(10, 8, 16, 3), 4, 5, 2, 2, 0),
          at(gifImage(12, 9, 16, 5), 15, 8, 3, 7, 25), interlaced,
          at(gifImage(30, 20, 16, 9), 0, 0, 1, 0, 1)}},
        {16,
         16,
         palette,
         3,
         "",
         "<x:xmpmeta>gif</x:xmpmeta>",
         {at(gifImage(8, 8, 16), 4, 4, 2, -1, 50), at(gifImage(6, 6, 16, 1), 0, 0, 3, 3, 20),
          at(gifImage(16, 16, 16, 2), 0, 0, 0, 5, 7)}},
        {20,
         12,
         palette,
         std::nullopt,
         "",
         "",
         {at(gifImage(20, 12, 16), 0, 0, 0, -1, 4), at(gifImage(20, 12, 16, 1), 0, 0, 0, -1, 4)}},
    };
}

// Composed frames and durations as gif2webp makes them of the same GIF with the same flags (a
// file of its own: gif2webp has its own ways with frame rectangles).
TEST(EncodeAnimation, AGifGivesTheFramesAndDurationsOfGif2webp) {
    if (!haveTool(VELMAR_GIF2WEBP))
        GTEST_SKIP() << "gif2webp not installed";
    TempDir dir;
    // Each GIF is encoded once with each of these flag sets, by the reference tool and by encode.
    const std::vector<std::vector<std::string>> flags = {{},
                                                         {"-lossy"},
                                                         {"-mixed"},
                                                         {"-lossy", "-q", "40", "-m", "2"},
                                                         {"-kmin", "2", "-kmax", "4"}};
    const std::vector<GifFile> gifs = someGifs();
    for (std::size_t g = 0; g < gifs.size(); ++g) {
        const std::string gif = dir.file(fmt::format("anim{}.gif", g));
        writeBytes(gif, makeGif(gifs[g]));
        for (const auto& flag : flags) {
            SCOPED_TRACE(fmt::format("gif {} {}", g, ::testing::PrintToString(flag)));
            // The reference tool is quieted with "-quiet" and encode with "--quiet"; both get the
            // same flags.
            std::vector<std::string> theirs = {VELMAR_GIF2WEBP, "-quiet"};
            theirs.insert(theirs.end(), flag.begin(), flag.end());
            theirs.insert(theirs.end(), {gif, "-o", dir.file("theirs.webp")});
            const auto reference = runProcess(theirs);
            ASSERT_EQ(reference.status, 0) << reference.err;
            std::vector<std::string> ours = {"encode", gif, dir.file("ours.webp"), "--quiet"};
            ours.insert(ours.end(), flag.begin(), flag.end());
            const auto run = runTool(ours);
            ASSERT_EQ(run.status, 0) << run.err;
            const LibwebpAnimation expected = shownByLibwebp(readBytes(dir.file("theirs.webp")));
            const LibwebpAnimation got = shownByLibwebp(readBytes(dir.file("ours.webp")));
            // The files are compared as libwebp decodes them, not byte for byte; visible clears
            // colour under full transparency, where the two encoders may differ.
            EXPECT_EQ(got.durations, expected.durations);
            EXPECT_EQ(got.loopCount, expected.loopCount);
            EXPECT_EQ(visible(got.frames), visible(expected.frames));
            // And giflib's own decoding, composed: what the lossless files show.
            if (flag.empty()) {
                EXPECT_EQ(visible(got.frames), visible(giflibFrames(makeGif(gifs[g])).frames));
            }
        }
    }
}

TEST(EncodeAnimation, AnApngKeepsEveryFrameAndItsTiming) {
    TempDir dir;
    std::vector<Bytes> frames;
    for (int i = 0; i < 4; ++i)
        frames.push_back(framePixels(20, 14, 4, i));
    // Four 20 x 14 RGBA frames with durations 100, 40, 250 and 30 ms; the last argument, 5, is
    // read back as the loop count.
    writeBytes(dir.file("anim.png"), makeApng(20, 14, 4, frames, {100, 40, 250, 30}, 5));
    const auto run = runTool({"encode", dir.file("anim.png"), dir.file("anim.webp")});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_THAT(run.err, HasSubstr(": 20 x 14, 4 frames, "));
    const LibwebpAnimation animation = shownByLibwebp(readBytes(dir.file("anim.webp")));
    EXPECT_EQ(animation.durations, (std::vector<int>{100, 40, 250, 30}));
    EXPECT_EQ(animation.loopCount, 5u);
    EXPECT_EQ(visible(animation.frames), visible(frames));
    // decode still needs a frame chosen; the frame is the APNG's.
    const auto decoded = runTool({"decode", dir.file("anim.png"), "-", "--frame", "3"});
    ASSERT_EQ(decoded.status, 0) << decoded.err;
    EXPECT_EQ(Bytes(decoded.out.begin(), decoded.out.end()), frames[2]);
    EXPECT_THAT(runTool({"decode", dir.file("anim.png"), "-"}).err,
                HasSubstr("an animation of 4 frames: choose one with --frame N (1 to 4)"));
}

TEST(EncodeAnimation, AnAnimatedWebPStaysAnAnimation) {
    TempDir dir;
    // Three 24 x 16 frames; the output's frames must equal the input's exactly, not only where
    // they show, and the summary reports lossless.
    writeBytes(dir.file("in.webp"), makeAnimatedWebP(24, 16, 3, 70));
    const auto run = runTool({"encode", dir.file("in.webp"), dir.file("out.webp")});
    ASSERT_EQ(run.status, 0) << run.err;
    const LibwebpAnimation in = shownByLibwebp(readBytes(dir.file("in.webp")));
    const LibwebpAnimation out = shownByLibwebp(readBytes(dir.file("out.webp")));
    EXPECT_EQ(out.durations, in.durations);
    EXPECT_EQ(out.loopCount, in.loopCount);
    EXPECT_EQ(out.frames, in.frames);
    EXPECT_THAT(run.err, HasSubstr(": 24 x 16, 3 frames, "));
    EXPECT_THAT(run.err, HasSubstr(", lossless"));
}

// A still GIF is a still picture, its colours kept.
TEST(EncodeAnimation, AStillGifIsAStillPicture) {
    TempDir dir;
    // A single image of 12 x 9 with an 8-colour palette; the summary must not mention frames.
    const GifFile still{12, 9, gifPalette(8), std::nullopt, "", "", {gifImage(12, 9, 8)}};
    writeBytes(dir.file("still.gif"), makeGif(still));
    // Coded as still pictures are (lossless asked for here, so that the pixels compare).
    const auto run =
        runTool({"encode", dir.file("still.gif"), dir.file("still.webp"), "-lossless"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_THAT(run.err, ::testing::Not(HasSubstr("frames")));
    EXPECT_EQ(decodedPixels(dir.file("still.webp")), [&] {
        Bytes rgb;
        // decodedPixels gives RGB, so giflib's RGBA frame is cut to three bytes a pixel before
        // comparing.
        const Bytes rgba = giflibFrames(makeGif(still)).frames[0];
        for (std::size_t p = 0; p < rgba.size(); p += 4)
            rgb.insert(rgb.end(), rgba.begin() + static_cast<long>(p),
                       rgba.begin() + static_cast<long>(p) + 3);
        return rgb;
    }());
}

}  // namespace

namespace {

// The payload of each metadata chunk of a WebP file, by its name ("ICCP", "EXIF", "XMP ").
std::map<std::string, std::string> metadataChunks(const Bytes& file) {
    // An empty map is returned when the data does not demux. Index 1 asks for the first chunk of
    // each name; "XMP " ends in a space because chunk names are four characters. The payload is
    // copied into a string before its iterator is released, and the demuxer is deleted at the end.
    std::map<std::string, std::string> chunks;
    const WebPData data = {file.data(), file.size()};
    WebPDemuxer* demux = WebPDemux(&data);
    if (demux == nullptr)
        return chunks;
    for (const char* name : {"ICCP", "EXIF", "XMP "}) {
        WebPChunkIterator chunk;
        if (WebPDemuxGetChunk(demux, name, 1, &chunk)) {
            chunks[name] =
                std::string(reinterpret_cast<const char*>(chunk.chunk.bytes), chunk.chunk.size);
            WebPDemuxReleaseChunkIterator(&chunk);
        }
    }
    WebPDemuxDelete(demux);
    return chunks;
}

// An animation's metadata follows the same choices as a still picture's: kept, chosen by
// kind, stripped, or replaced from a file; its frames are the same whatever the choice.
TEST(EncodeAnimation, KeepsChoosesAndReplacesMetadataAsAStillPictureDoes) {
    TempDir dir;
    GifFile gif{16,
                12,
                gifPalette(16),
                0,
                iccProfile(),
                "<x:xmpmeta>anim</x:xmpmeta>",
                {gifImage(16, 12, 16), gifImage(16, 12, 16, 1)}};
    // GIF delays count in 10 ms, so 20 and 30 are read back as 200 and 300 ms.
    gif.images[0].delay = 20;
    gif.images[1].delay = 30;
    writeBytes(dir.file("anim.gif"), makeGif(gif));
    writeBytes(dir.file("new.xmp"), Bytes{'<', 'n', 'e', 'w', '/', '>'});
    const std::string exif = exifWithOrientation(1);
    writeBytes(dir.file("exif.bin"), Bytes(exif.begin(), exif.end()));
    using Chunks = std::map<std::string, std::string>;
    // By default ICC and XMP are kept; "--metadata icc" keeps only ICC; --strip keeps none; two
    // --set options replace the XMP and add EXIF from files, while the ICC is still kept.
    const struct {
        std::vector<std::string> options;
        Chunks expected;
    } cases[] = {
        {{}, {{"ICCP", gif.icc}, {"XMP ", gif.xmp}}},
        {{"--metadata", "icc"}, {{"ICCP", gif.icc}}},
        {{"--strip"}, {}},
        {{"--set", "xmp=" + dir.file("new.xmp"), "--set", "exif=" + dir.file("exif.bin")},
         {{"ICCP", gif.icc}, {"EXIF", exif}, {"XMP ", "<new/>"}}},
    };
    // The first run's frames are held so that each later run, whatever its metadata options, must
    // give the same frames.
    std::optional<LibwebpAnimation> first;
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.options));
        std::vector<std::string> command = {"encode", dir.file("anim.gif"), dir.file("out.webp")};
        command.insert(command.end(), c.options.begin(), c.options.end());
        const auto run = runTool(command);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_THAT(run.err, HasSubstr(": 16 x 12, 2 frames, "));
        const Bytes out = readBytes(dir.file("out.webp"));
        EXPECT_EQ(metadataChunks(out), c.expected);
        const LibwebpAnimation frames = shownByLibwebp(out);
        EXPECT_EQ(frames.durations, (std::vector<int>{200, 300}));  // GIF delays are in 10 ms
        if (!first)
            first = frames;
        EXPECT_EQ(frames.frames, first->frames);
    }
}

// --auto-orient turns still pictures; an animation's frames stay as stored, its EXIF
// orientation kept, and the tool says so rather than leaving it unsaid.
TEST(EncodeAnimation, AutoOrientLeavesAnAnimationAsStoredAndSaysSo) {
    TempDir dir;
    GifFile gif{10, 6, gifPalette(8), 0, "", "", {gifImage(10, 6, 8), gifImage(10, 6, 8, 2)}};
    writeBytes(dir.file("anim.gif"), makeGif(gif));
    const std::string exif = exifWithOrientation(6);
    writeBytes(dir.file("exif.bin"), Bytes(exif.begin(), exif.end()));
    // The first run makes an animated WebP carrying EXIF orientation 6; the second gives it
    // --auto-orient and expects a warning, the EXIF kept byte for byte, and the frames unchanged.
    ASSERT_EQ(runTool({"encode", dir.file("anim.gif"), dir.file("turned.webp"), "--set",
                       "exif=" + dir.file("exif.bin")})
                  .status,
              0);
    const auto run =
        runTool({"encode", dir.file("turned.webp"), dir.file("out.webp"), "--auto-orient"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_THAT(run.err, HasSubstr(dir.file("turned.webp") +
                                   ": warning: --auto-orient turns still pictures; the frames "
                                   "of this animation stay as stored, with its EXIF "
                                   "orientation 6 (turned a quarter clockwise)"));
    const Bytes out = readBytes(dir.file("out.webp"));
    EXPECT_EQ(metadataChunks(out).at("EXIF"), exif);
    EXPECT_EQ(shownByLibwebp(out).frames,
              shownByLibwebp(readBytes(dir.file("turned.webp"))).frames);
}

}  // namespace
