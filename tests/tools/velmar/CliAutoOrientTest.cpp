// --auto-orient turns the pixels as the EXIF orientation says and keeps an EXIF that says 1;
// without it, leaving out an EXIF whose orientation is not 1 is warned of, since the picture
// will then show as stored.
#include <fmt/format.h>
#include <gmock/gmock.h>

#include <algorithm>

#include "CliSupport.h"
#include "PictureFixtures.h"
#include "ShownPicture.h"
#include "tessik/ExifOrientation.h"

using namespace velmar::test;
using ::testing::HasSubstr;

namespace {

// The 9 x 5 picture is not square, so orientations that turn by a quarter swap the sides, and the
// report shows the swap.
constexpr int kWidth = 9;
constexpr int kHeight = 5;

class AutoOrient : public ::testing::Test {
protected:
    // A PNG whose EXIF says `orientation`, with an ICC profile.
    std::string pictureWith(int orientation) {
        // The file name carries the orientation, so pictures for different orientations do not
        // overwrite each other in one test.
        const std::string path = dir.file(fmt::format("o{}.png", orientation));
        // A 3-channel, 8-bit PNG with an ICC profile and the EXIF; the third metadata entry is
        // left empty.
        writeBytes(path,
                   makePng({kWidth,
                            kHeight,
                            3,
                            8,
                            rgbPattern(kWidth, kHeight),
                            {iccProfile(),
                             exifWithOrientation(static_cast<std::uint16_t>(orientation)), ""}}));
        return path;
    }

    TempDir dir;
};

TEST_F(AutoOrient, TurnsThePixelsOfEachOrientationAndKeepsAnExifThatSaysOne) {
    // The pixels as stored. shownPicture derives how an EXIF orientation makes them appear.
    const PackedPicture stored{kWidth, kHeight, 3, rgbPattern(kWidth, kHeight)};
    // The loop covers all eight EXIF orientations, including 1, where nothing turns.
    for (int orientation = 1; orientation <= 8; ++orientation) {
        SCOPED_TRACE(orientation);
        const std::string out = dir.file("out.webp");
        const auto run =
            runTool({"encode", pictureWith(orientation), out, "--auto-orient", "-lossless"});
        ASSERT_EQ(run.status, 0) << run.err;
        const PackedPicture shown = shownPicture(stored, orientation);
        // The report gives the shown size. For orientations 5 to 8 the EXIF standard swaps the
        // sides, so 9 x 5 is reported as 5 x 9.
        EXPECT_THAT(run.err, HasSubstr(fmt::format(": {} x {}, ", shown.width, shown.height)));
        EXPECT_EQ(decodedPixels(out), shown.samples);
        const Bytes file = readBytes(out);
        // The EXIF is kept but rewritten to orientation 1, so the already turned pixels are not
        // turned again on display. The ICC profile passes through unchanged.
        EXPECT_EQ(webpChunk(file, "EXIF"), exifWithOrientation(1));
        EXPECT_EQ(webpChunk(file, "ICCP"), iccProfile());
    }
}

TEST_F(AutoOrient, ATurnedJpegIsCodedTurned) {
    const std::string jpeg = dir.file("photo.jpg");
    // Orientation 6 swaps the sides, so the 48 x 32 JPEG must be reported as 32 x 48. Its lossy
    // pixels are not compared; only the size and the EXIF are checked.
    writeBytes(jpeg,
               makeJpeg({48, 32, 3, rgbPattern(48, 32), {"", exifWithOrientation(6), ""}, 90}));
    const auto run = runTool({"encode", jpeg, dir.file("out.webp"), "--auto-orient"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_THAT(run.err, HasSubstr(": 32 x 48, "));
    EXPECT_EQ(tessik::exifOrientation(webpChunk(readBytes(dir.file("out.webp")), "EXIF")), 1);
}

TEST_F(AutoOrient, LeavingOutATurningOrientationIsWarnedOf) {
    const std::string warning =
        "warning: its EXIF orientation 6 (turned a quarter clockwise) goes with the EXIF, so the "
        "picture will show as stored; --auto-orient turns its pixels instead\n";
    // Each case gives an orientation, extra options, and whether the warning is expected. The
    // warning appears only when a turning EXIF is dropped, the pixels are not turned and no other
    // EXIF replaces it. --quiet does not silence it.
    const struct {
        int orientation;
        std::vector<std::string> options;
        bool warned;
    } cases[] = {
        {6, {"--strip"}, true},
        {6, {"--metadata", "icc"}, true},
        {6, {"--metadata", "icc", "--quiet"}, true},
        {6, {}, false},  // the EXIF is kept, and says it
        {6, {"--metadata", "exif"}, false},
        {6, {"--strip", "--auto-orient"}, false},                      // the pixels are turned
        {6, {"--strip", "--set", "exif=" + dir.file("exif")}, false},  // another EXIF given
        {1, {"--strip"}, false},                                       // nothing to turn
    };
    // The replacement EXIF for --set exif= says orientation 1.
    const std::string upright = exifWithOrientation(1);
    writeBytes(dir.file("exif"), Bytes(upright.begin(), upright.end()));
    for (const auto& c : cases) {
        const std::string input = pictureWith(c.orientation);
        std::vector<std::string> args = {"encode", input, dir.file("out.webp")};
        args.insert(args.end(), c.options.begin(), c.options.end());
        SCOPED_TRACE(::testing::PrintToString(args));
        const auto run = runTool(args);
        ASSERT_EQ(run.status, 0) << run.err;
        // The warning is searched for rather than compared, because stderr also carries the
        // encode's size report.
        EXPECT_EQ(run.err.find("velmar: " + input + ": " + warning) != std::string::npos, c.warned)
            << run.err;
    }
}

TEST_F(AutoOrient, AWebPThatTurnsIsCodedAgainAndOneThatDoesNotIsCopied) {
    // Orientation 3 turns the picture half way, so the pixels change but the 9 x 5 size stays.
    const Bytes webp = withMetadata(makeWebP(kWidth, kHeight), {"", exifWithOrientation(3), ""});
    writeBytes(dir.file("in.webp"), webp);
    const auto turned = runTool(
        {"encode", dir.file("in.webp"), dir.file("turned.webp"), "--auto-orient", "-lossless"});
    ASSERT_EQ(turned.status, 0) << turned.err;
    // A turning orientation forces a re-encode, so the image data is not copied.
    EXPECT_THAT(turned.err, ::testing::Not(HasSubstr("copied")));
    const PackedPicture stored{kWidth, kHeight, 3, decodedPixels(dir.file("in.webp"))};
    EXPECT_EQ(decodedPixels(dir.file("turned.webp")), shownPicture(stored, 3).samples);
    // Its EXIF says 1 now: nothing to turn, the file is copied.
    const auto run =
        runTool({"encode", dir.file("turned.webp"), dir.file("again.webp"), "--auto-orient"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_THAT(run.err, HasSubstr("(image data copied)"));
    // The output must be byte-identical to the input, not just decode the same.
    EXPECT_EQ(readBytes(dir.file("again.webp")), readBytes(dir.file("turned.webp")));
}

// A block that is left out cannot fail the encode: --strip drops a damaged EXIF and says that
// the orientation it might give is lost with it; keeping it fails, naming the file and block.
TEST_F(AutoOrient, ADamagedExifThatIsLeftOutDoesNotFailTheEncode) {
    // This PNG has no ICC profile, only the EXIF with orientation 6.
    Bytes png = makePng(
        {kWidth, kHeight, 3, 8, rgbPattern(kWidth, kHeight), {"", exifWithOrientation(6), ""}});
    const std::string type = "eXIf";
    // A PNG chunk is a 4-byte big-endian length, the 4-byte type, the data, then a 4-byte CRC.
    // `at` points at the type.
    const auto at = std::search(png.begin(), png.end(), type.begin(), type.end());
    ASSERT_NE(at, png.end());
    // The length is read from the four bytes before the type, big-endian: bytes 0, 0, 0, 34 give
    // 34.
    const std::size_t length = (std::size_t{at[-4]} << 24) | (std::size_t{at[-3]} << 16) |
                               (std::size_t{at[-2]} << 8) | std::size_t{at[-1]};
    // The CRC starts after the 4 type bytes and `length` data bytes. Inverting its first byte
    // makes the check fail while leaving the data itself intact.
    at[4 + static_cast<long>(length)] ^= 0xff;  // the first byte of its CRC
    writeBytes(dir.file("damaged.png"), png);

    const auto stripped =
        runTool({"encode", dir.file("damaged.png"), dir.file("out.webp"), "--strip", "-lossless"});
    ASSERT_EQ(stripped.status, 0) << stripped.err;
    EXPECT_THAT(stripped.err, HasSubstr("velmar: warning: " + dir.file("damaged.png")));
    EXPECT_THAT(stripped.err, HasSubstr("damaged"));
    EXPECT_THAT(stripped.err, HasSubstr("its EXIF is left out, and with it any orientation"));
    // With --strip and without --auto-orient, the pixels stay as stored.
    EXPECT_EQ(decodedPixels(dir.file("out.webp")), rgbPattern(kWidth, kHeight));
    // An empty result means the output carries no EXIF chunk.
    EXPECT_EQ(webpChunk(readBytes(dir.file("out.webp")), "EXIF"), "");

    // Without --strip the EXIF is kept by default, so the damaged chunk must be read, and the
    // encode fails with status 1.
    const auto kept = runTool({"encode", dir.file("damaged.png"), dir.file("kept.webp")});
    EXPECT_EQ(kept.status, 1);
    EXPECT_THAT(kept.err, HasSubstr("velmar: " + dir.file("damaged.png") + ": PNG eXIf chunk"));
}

}  // namespace
