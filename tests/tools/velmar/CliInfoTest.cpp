// info describes each image it is given through its plugin: a block (or a JSON line) per
// file, a failure of one reported while the others are still described; a file whose chunks
// run past its end is said to be cut short and fails, with what could be read printed; PNG
// and JPEG files show their stored bit depth, channels, metadata and frames; a file that is
// not an image is said to be what its first bytes show.
#include <fmt/format.h>
#include <gmock/gmock.h>

#include "CliSupport.h"
#include "PictureFixtures.h"
#include "RiffChunks.h"
#include "WebPSamples.h"

using namespace velmar::test;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// Where the last chunk of a RIFF file ends: 12 bytes of RIFF header, then each chunk's
// 8-byte header and payload (padded to even).
std::uint64_t lastChunkEnd(const Bytes& file) {
    std::uint64_t at = 12, end = 0;
    for (const auto& chunk : riffChunks(file)) {
        end = at + 8 + chunk.payload.size();
        at = end + (chunk.payload.size() & 1);
    }
    return end;
}

TEST(Info, AFileCutShortIsSaidToBeCutAndFails) {
    TempDir dir;
    const Bytes whole = madeWebPBytes("made-noise-lossy-1024x640.webp");
    const std::string cut = dir.file("cut.webp");
    writeBytes(cut, truncated(whole, 5000));
    const std::string why = fmt::format(
        "cut short: its chunks run to byte {}, the file has 5000 bytes", lastChunkEnd(whole));

    const auto text = runTool({"info", cut});
    EXPECT_EQ(text.status, 1);
    // What could be read is printed.
    EXPECT_THAT(text.out, HasSubstr("width:          1024\nheight:         640\n"));
    EXPECT_THAT(text.out, HasSubstr("file size:      5000 bytes\ncomplete:       no, " + why));
    EXPECT_THAT(text.out, HasSubstr("chunks:         VP8 "));
    EXPECT_EQ(text.err, "velmar: " + cut + ": " + why + "\n");

    const auto json = runTool({"info", "--json", cut});
    EXPECT_EQ(json.status, 1);
    EXPECT_THAT(json.out, HasSubstr("\"fileSize\":5000,\"complete\":false,"));
    EXPECT_EQ(json.err, text.err);

    // From standard input, the same.
    ProcessOptions input;
    input.input = std::string(whole.begin(), whole.begin() + 5000);
    const auto piped = runTool({"info", "-"}, input);
    EXPECT_EQ(piped.status, 1);
    EXPECT_EQ(piped.err, "velmar: standard input: " + why + "\n");

    // A PNG file cut in its image data.
    const Bytes png = makePng({64, 64, 3, 8, rgbPattern(64, 64), {}});
    writeBytes(dir.file("cut.png"), truncated(png, png.size() / 2));
    const auto cutPng = runTool({"info", dir.file("cut.png")});
    EXPECT_EQ(cutPng.status, 1);
    EXPECT_THAT(cutPng.out, HasSubstr("complete:       no, cut short: its chunks run to byte "));

    // The whole file is complete.
    writeBytes(dir.file("whole.webp"), whole);
    const auto complete = runTool({"info", dir.file("whole.webp")});
    EXPECT_EQ(complete.status, 0) << complete.err;
    EXPECT_THAT(complete.out, HasSubstr("complete:       yes\n"));
    EXPECT_THAT(runTool({"info", "--json", dir.file("whole.webp")}).out,
                HasSubstr("\"complete\":true,"));
}

TEST(Info, SeveralImagesAreEachDescribedAndAFailureDoesNotStopTheOthers) {
    TempDir dir;
    const std::string webp = dir.file("a.webp"), png = dir.file("b.png"), jpeg = dir.file("c.jpg");
    const std::string missing = dir.file("missing.webp");
    writeBytes(webp, madeWebPBytes("made-lossy-alpha-64x48.webp"));
    // 16-bit grey and alpha with a profile; grey JPEG with EXIF.
    Bytes samples(7 * 5 * 2 * 2);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<std::uint8_t>(i * 37);
    writeBytes(png, makePng({7, 5, 2, 16, samples, {iccProfile("GRAY"), "", ""}}));
    writeBytes(jpeg, makeJpeg({9, 6, 1, Bytes(9 * 6, 100), {"", exifWithOrientation(6), ""}}));

    const auto text = runTool({"info", webp, missing, png, jpeg});
    EXPECT_EQ(text.status, 1);
    EXPECT_EQ(text.err,
              "velmar: Cannot open file " + missing + " for reading: No such file or directory\n");
    // Blocks in order, each named, a blank line between.
    const auto at = [&](const std::string& what) { return text.out.find(what); };
    ASSERT_EQ(at("file:           " + webp + "\nwidth:          64\n"), 0u) << text.out;
    EXPECT_LT(at("\n\nfile:           " + png + "\n"), at("\n\nfile:           " + jpeg + "\n"));
    EXPECT_EQ(at("file:           " + missing), std::string::npos);
    const std::string pngBlock = text.out.substr(at("file:           " + png));
    EXPECT_THAT(pngBlock,
                HasSubstr("width:          7\nheight:         5\ndata type:      UINT8x2\n"
                          "channels:       2\nbit depth:      16\nalpha:          yes\n"
                          "interpretation: GRAYSCALE\nmetadata:       ICCP\n"));
    const std::string jpegBlock = text.out.substr(at("file:           " + jpeg));
    EXPECT_THAT(jpegBlock, HasSubstr("channels:       1\nbit depth:      8\nalpha:          no\n"
                                     "interpretation: GRAYSCALE\nmetadata:       EXIF\n"));
    EXPECT_THAT(jpegBlock, HasSubstr("coding:         baseline\n"));
    EXPECT_THAT(jpegBlock, HasSubstr("animation:      no\n"));

    // One JSON object a line, in order.
    const auto json = runTool({"info", "--json", webp, png, missing, jpeg});
    EXPECT_EQ(json.status, 1);
    EXPECT_EQ(json.err, text.err);
    std::vector<std::string> lines;
    for (std::size_t start = 0, end; (end = json.out.find('\n', start)) != std::string::npos;
         start = end + 1)
        lines.push_back(json.out.substr(start, end - start));
    ASSERT_EQ(lines.size(), 3u) << json.out;
    EXPECT_THAT(lines[0], ::testing::StartsWith("{\"file\":\"" + webp + "\",\"width\":64,"));
    EXPECT_THAT(lines[1], ::testing::StartsWith("{\"file\":\"" + png + "\",\"width\":7,"));
    EXPECT_THAT(lines[1], HasSubstr("\"channels\":2,\"bitDepth\":16,\"hasAlpha\":true,"));
    EXPECT_THAT(lines[1], HasSubstr("\"metadata\":[\"ICCP\"],"));
    EXPECT_THAT(lines[1], HasSubstr("\"coding\":\"deflate\","));
    EXPECT_THAT(lines[1], HasSubstr("\"frameCount\":1,\"animation\":null,"));
    EXPECT_THAT(lines[2], ::testing::StartsWith("{\"file\":\"" + jpeg + "\",\"width\":9,"));
    EXPECT_THAT(lines[2], HasSubstr("\"channels\":1,\"bitDepth\":8,"));
    EXPECT_THAT(lines[2], HasSubstr("\"metadata\":[\"EXIF\"],"));

    // Every image readable: exit status 0.
    const auto fine = runTool({"info", webp, png, jpeg});
    EXPECT_EQ(fine.status, 0) << fine.err;
    EXPECT_EQ(fine.err, "");
}

// Each kind of file that is not an image the issue names, and a few more: the message names
// the file (also one named by a word alone) and says what its first bytes are.
TEST(Info, AFileThatIsNoImageIsSaidToBeWhatItsFirstBytesShow) {
    TempDir dir;
    const Bytes webp = madeWebPBytes("made-lossy-alpha-64x48.webp");
    const auto overwritten = [&](std::size_t at, const std::string& bytes) {
        Bytes out = webp;
        std::copy(bytes.begin(), bytes.end(), out.begin() + static_cast<long>(at));
        return out;
    };
    const std::string zeros(12, '\0');
    const struct {
        std::string name;
        Bytes bytes;
        std::string message;
    } cases[] = {
        {"notes.txt",
         {'H', 'e', 'l', 'l', 'o', ',', ' ', 'w', 'o', 'r', 'l', 'd', '\n'},
         "No format plugin reads .txt files (not an image: starts with \"Hello, w\")"},
        {"empty.webp", {}, "Problem occured during retrieving image informations (an empty file)"},
        // A name that is a word of the message is still given.
        {"empty", {}, "No format plugin reads files without an extension (an empty file)"},
        {"zeroed.webp", overwritten(0, zeros),
         "Problem occured during retrieving image informations (not an image: starts with "
         "\"\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\")"},
        {"texted.webp", overwritten(0, "GARBAGE GARBAGE"),
         "Problem occured during retrieving image informations (not an image: starts with "
         "\"GARBAGE \")"},
        // A RIFF file of another kind.
        {"wave.webp", overwritten(0, std::string("RIFF \0\0\0WAVE", 12)),
         "Problem occured during retrieving image informations (not an image: starts with "
         "\"RIFF \\x00\\x00\\x00\")"},
        // The bytes say WebP: the plugin's own message.
        {"chunk.webp", overwritten(12, "XXXX"),
         "Problem occured during retrieving image informations"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(dir.file(c.name), c.bytes);
        ProcessOptions here;
        here.workingDirectory = dir.path().string();
        for (const std::string command : {"info", "decode"}) {
            std::vector<std::string> args = {command, c.name};
            if (command == "decode")
                args.push_back("out.ppm");
            const auto run = runTool(args, here);
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(run.err, "velmar: " + c.name + ": " + c.message + "\n");
            EXPECT_EQ(run.out, "");
        }
    }
    const auto zero = runTool({"info", "/dev/zero"});
    EXPECT_EQ(zero.status, 1);
    EXPECT_EQ(zero.err,
              "velmar: /dev/zero: No format plugin reads files without an extension (not an "
              "image: starts with \"\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\")\n");
    EXPECT_THAT(zero.out, Not(HasSubstr("width")));
}

}  // namespace
