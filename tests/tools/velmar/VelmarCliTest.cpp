// The built tool run as a person runs it: a process, its exit status, its output and the
// files it writes.
#include <fmt/format.h>
#include <gmock/gmock.h>

#include "CliSupport.h"
#include "PictureFixtures.h"
#include "ProcessRunner.h"
#include "RiffChunks.h"
#include "TempDir.h"
#include "TestImages.h"
#include "WebPSamples.h"
#include "WebPTestSupport.h"

using namespace velmar::test;
using ::testing::HasSubstr;
using ::testing::StartsWith;
namespace fs = std::filesystem;

namespace {

// Runs the built tool with `args`, as a person does.
ProcessResult velmar(std::vector<std::string> args, const std::vector<std::string>& env = {}) {
    // Puts the built tool's path first, so callers pass only the arguments; env reaches the
    // process through ProcessOptions.
    args.insert(args.begin(), VELMAR_TOOL);
    ProcessOptions options;
    options.env = env;
    return runProcess(args, options);
}

// Files made for the test: a lossy WebP image with alpha and one without, a PNG picture with
// transparent pixels (16 x 16), and an opaque one (128 x 128) as PNG and PPM.
constexpr const char* kAlphaWebP = "made-lossy-alpha-64x48.webp";
constexpr const char* kLossyWebP = "made-lossy-128x128.webp";
// The chunk of a lossy image.
constexpr char kVp8Tag[] = "VP8 ";

// SetUp writes the input pictures before each test; dir receives what the tool writes, and
// pictures holds the inputs made here. pictures must stay declared before gridPng, peakPng and
// peakPpm, since members are initialised in declaration order and those paths come from
// pictures.file.
class Cli : public ::testing::Test {
protected:
    void SetUp() override {
        alphaWebP = madeWebPFile(kAlphaWebP);
        lossyWebP = madeWebPFile(kLossyWebP);
        writeBytes(
            gridPng,
            makePng(
                {.width = 16, .height = 16, .channels = 4, .samples = rgbaPattern(16, 16, true)}));
        writeBytes(peakPng,
                   makePng({.width = 128, .height = 128, .samples = rgbPattern(128, 128)}));
        // A binary 128 x 128 PPM of the same pattern as peakPng, so both inputs hold the same
        // pixels.
        const std::string header = "P6\n128 128\n255\n";
        Bytes ppm(header.begin(), header.end());
        const Bytes rgb = rgbPattern(128, 128);
        ppm.insert(ppm.end(), rgb.begin(), rgb.end());
        writeBytes(peakPpm, ppm);
    }
    TempDir dir, pictures;
    std::string alphaWebP, lossyWebP;
    const std::string gridPng = pictures.file("grid.png");
    const std::string peakPng = pictures.file("peak.png");
    const std::string peakPpm = pictures.file("peak.ppm");
};

// Each plugin is listed as its name and version, followed by what it handles: file formats with
// their extensions, or URI schemes.
TEST_F(Cli, ListsThePluginsItFindsNextToItself) {
    const auto run = velmar({"plugins"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_THAT(run.out, HasSubstr("Tarsine 2.2.0\n  formats:    WEBP (.webp)"));
    EXPECT_THAT(run.out, HasSubstr("filesystem_plugin 1.0.0\n  schemes:    file"));
    EXPECT_THAT(run.out, HasSubstr("http_plugin 1.0.0\n  schemes:    http, https"));
    EXPECT_THAT(run.out, HasSubstr("libvelmar-WebP"));
}

// Every format plugin is listed, and once, even when its folder is named again by
// VELMAR_PLUGIN_PATH (which once listed each twice and left standard input to no plugin).
TEST_F(Cli, ListsEachPluginOnceHoweverItsFolderIsNamed) {
    // named differs from the default options by an empty unset list and a VELMAR_PLUGIN_PATH that
    // names the plugin folder twice; both runs must list the same plugins.
    ProcessOptions named;
    named.unset.clear();
    named.env = {std::string("VELMAR_PLUGIN_PATH=") + VELMAR_PLUGIN_DIR + ":" + VELMAR_PLUGIN_DIR};
    for (const ProcessOptions& options : {ProcessOptions{}, named}) {
        const auto run = runProcess({VELMAR_TOOL, "plugins"}, options);
        ASSERT_EQ(run.status, 0) << run.err;
        for (const char* name :
             {"Tarsine 2.2.0", "png_plugin 1.0.0", "jpeg_plugin 1.0.0", "netpbm_plugin 1.0.0",
              "filesystem_plugin 1.0.0", "http_plugin 1.0.0", "s3_plugin 1.0.0"}) {
            // A second search starting just past the first match must fail, so each name is
            // printed exactly once.
            const auto at = run.out.find(name);
            EXPECT_NE(at, std::string::npos) << name;
            EXPECT_EQ(run.out.find(name, at + 1), std::string::npos) << name << " twice";
        }
    }
    // With the doubled path, info on - must read the WebP piped to standard input.
    const Bytes pipedBytes = readBytes(alphaWebP);
    named.input = std::string(pipedBytes.begin(), pipedBytes.end());
    const auto piped = runProcess({VELMAR_TOOL, "info", "-"}, named);
    EXPECT_EQ(piped.status, 0) << piped.err;
}

// `base` with a one-byte XMP chunk set by webpmux, in `folder`.
std::string withXmpByWebpmux(const TempDir& folder, const std::string& base) {
    // The XMP payload is a file holding the single byte x, so the XMP chunk's size is 1.
    writeBytes(folder.file("p"), {'x'});
    const std::string file = folder.file("meta.webp");
    // webpmux adds the chunk; run reports whether the command succeeded.
    EXPECT_TRUE(
        run(fmt::format("{} -set xmp {} {} -o {}", VELMAR_WEBPMUX, folder.file("p"), base, file)));
    return file;
}

TEST_F(Cli, InfoDescribesAnImageInTextAndJson) {
    TempDir d;
    const std::string file = withXmpByWebpmux(d, alphaWebP);
    // What the file is, from its bytes: its chunks as the RIFF container lists them.
    const Bytes bytes = readBytes(file);
    std::string chunkText, chunkJson;
    for (const auto& chunk : riffChunks(bytes)) {
        // Chunk ids are padded to four characters with spaces; the trim keeps everything up to the
        // last non-space, so "VP8 " becomes "VP8" (last non-space at 2, length 3).
        const std::string id = chunk.fourcc.substr(0, chunk.fourcc.find_last_not_of(' ') + 1);
        chunkText +=
            fmt::format("{}{} {}", chunkText.empty() ? "" : ", ", id, chunk.payload.size());
        // Braces are doubled because fmt reads single braces as fields.
        chunkJson += fmt::format("{}{{\"id\":\"{}\",\"size\":{}}}", chunkJson.empty() ? "" : ",",
                                 id, chunk.payload.size());
    }
    // VP8X carries 10 bytes and XMP the 1 byte set above; the sizes of the alpha and image chunks
    // depend on the encoder, so only their presence is fixed.
    EXPECT_THAT(chunkText, ::testing::MatchesRegex("VP8X 10, ALPH [0-9]+, VP8 [0-9]+, XMP 1"));
    // Bits per pixel is the whole file's size in bits over the 64 x 48 = 3072 pixels, with four
    // decimals.
    const std::string bitsPerPixel = fmt::format("{:.4f}", double(bytes.size()) * 8 / (64 * 48));
    const auto text = velmar({"info", file});
    EXPECT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(text.out,
              fmt::format("width:          64\nheight:         48\ndata type:      UINT8x4\n"
                          "channels:       4\nbit depth:      8\nalpha:          yes\n"
                          "interpretation: RGB\nmetadata:       XMP\n"
                          "origin:         Tarsine Extractor (kind 2, file)\n"
                          "file size:      {} bytes\ncomplete:       yes\n"
                          "coding:         lossy+alpha\n"
                          "bits per pixel: {}\nanimation:      no\nchunks:         {}\n",
                          bytes.size(), bitsPerPixel, chunkText));
    const auto json = velmar({"info", "--json", "file://" + file});
    EXPECT_EQ(json.status, 0) << json.err;
    EXPECT_EQ(json.out,
              fmt::format("{{\"file\":\"file://{}\",\"width\":64,\"height\":48,"
                          "\"dataType\":\"UINT8x4\",\"channels\":4,\"bitDepth\":8,"
                          "\"hasAlpha\":true,\"interpretation\":\"RGB\",\"metadata\":[\"XMP\"],"
                          "\"origin\":{{\"kind\":0,\"description\":\"Tarsine Extractor\"}},"
                          "\"fileSize\":{},\"complete\":true,\"coding\":\"lossy+alpha\","
                          "\"bitsPerPixel\":{},\"frameCount\":1,\"animation\":null,"
                          "\"chunks\":[{}]}}\n",
                          file, bytes.size(), bitsPerPixel, chunkJson));
}

TEST_F(Cli, InfoDescribesACorpusFileInTextAndJson) {
    VELMAR_REQUIRE_CORPUS();
    TempDir d;
    // The expected size follows from the chunks: a 12-byte RIFF header, four 8-byte chunk headers,
    // payloads of 10 + 8575 + 10856 + 1 bytes, and a pad byte after each of the odd ALPH and XMP
    // payloads, 19488 in all; 19488 x 8 / (1000 x 307) gives the 0.5078 bits per pixel.
    const std::string file = withXmpByWebpmux(d, corpusFile("lossy_alpha1.webp"));
    const auto text = velmar({"info", file});
    EXPECT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(
        text.out,
        "width:          1000\nheight:         307\ndata type:      UINT8x4\nchannels:       4\n"
        "bit depth:      8\nalpha:          yes\ninterpretation: RGB\nmetadata:       XMP\n"
        "origin:         Tarsine Extractor (kind 2, file)\nfile size:      19488 bytes\n"
        "complete:       yes\ncoding:         lossy+alpha\nbits per pixel: 0.5078\nanimation:      "
        "no\n"
        "chunks:         VP8X 10, ALPH 8575, VP8 10856, XMP 1\n");
    const auto json = velmar({"info", "--json", "file://" + file});
    EXPECT_EQ(json.status, 0) << json.err;
    EXPECT_EQ(
        json.out,
        "{\"file\":\"file://" + file +
            "\",\"width\":1000,\"height\":307,\"dataType\":\"UINT8x4\",\"channels\":4,"
            "\"bitDepth\":8,\"hasAlpha\":true,"
            "\"interpretation\":\"RGB\",\"metadata\":[\"XMP\"],\"origin\":{\"kind\":0,"
            "\"description\":\"Tarsine "
            "Extractor\"},\"fileSize\":19488,\"complete\":true,\"coding\":\"lossy+alpha\","
            "\"bitsPerPixel\":0.5078,"
            "\"frameCount\":1,\"animation\":null,\"chunks\":[{\"id\":\"VP8X\",\"size\":10},{\"id\":"
            "\"ALPH\",\"size\":8575},{\"id\":\"VP8\",\"size\":10856},{\"id\":\"XMP\",\"size\":1}]}"
            "\n");
}

TEST_F(Cli, DecodesAnImageOrARegionByTheOutputsExtension) {
    WebPPlugin webp;
    // The expected pixels come from the WebP plugin decoding the same file with the tool's
    // settings.
    const auto view = webp.extractor().createExtractor(alphaWebP, "WEBP", asTheToolDecodes());
    const auto full = readAll(*view);
    const long width = static_cast<long>(view->shape()[0]);
    // --region is x,y,width,height; with - as the output, the raw samples go to standard output
    // with no header.
    const auto raw = velmar({"decode", alphaWebP, "-", "--region", "3,2,5,4"});
    ASSERT_EQ(raw.status, 0) << raw.err;
    std::vector<std::uint8_t> expected;
    // Rows 2 to 5, columns 3 to 7, four bytes each: 20 bytes per row, 80 in all.
    for (long y = 2; y < 6; ++y) {
        expected.insert(expected.end(), full.begin() + (y * width + 3) * 4,
                        full.begin() + (y * width + 8) * 4);
    }
    EXPECT_EQ(std::vector<std::uint8_t>(raw.out.begin(), raw.out.end()), expected);

    // Each output's format is chosen by its name's extension.
    for (const char* name : {"r.ppm", "r.pam", "r.png", "r.raw"}) {
        const auto run = velmar({"decode", alphaWebP, dir.file(name), "--region", "3,2,5,4"});
        EXPECT_EQ(run.status, 0) << name << run.err;
    }
    EXPECT_EQ(readBytes(dir.file("r.raw")), expected);
    const auto pam = readBytes(dir.file("r.pam"));
    // PAM keeps alpha: depth 4 with the RGB_ALPHA tuple type, followed by the same 80 bytes as the
    // raw output.
    const std::string header =
        "P7\nWIDTH 5\nHEIGHT 4\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
    EXPECT_EQ(std::string(pam.begin(), pam.begin() + static_cast<long>(header.size())), header);
    EXPECT_EQ(std::vector<std::uint8_t>(pam.begin() + static_cast<long>(header.size()), pam.end()),
              expected);
    // PPM has no alpha, so 5 x 4 pixels of 3 bytes follow the 11-byte header: 71 bytes.
    EXPECT_EQ(readBytes(dir.file("r.ppm")).size(),
              std::string("P6\n5 4\n255\n").size() + 5 * 4 * 3);
    // A PNG of an opaque region reads back, through the tool, as the same pixels.
    ASSERT_EQ(velmar({"decode", lossyWebP, dir.file("t.png"), "--region", "7,9,31,17"}).status, 0);
    // Lossless coding keeps the PNG's samples, so decoding back.webp must match the region read
    // straight from the source.
    const auto back = velmar({"encode", dir.file("t.png"), dir.file("back.webp"), "--lossless"});
    ASSERT_EQ(back.status, 0) << back.err;
    const auto source = webp.extractor().createExtractor(lossyWebP, "WEBP", asTheToolDecodes());
    // The source has no alpha, so 31 x 17 pixels take 3 bytes each: 1581 bytes.
    std::vector<std::uint8_t> region(31 * 17 * 3);
    source->readRegion(tessik::RegionX({7, 9}, {31, 17}), region.data());
    EXPECT_EQ(readAll(*webp.open(dir.file("back.webp"))), region);
}

TEST_F(Cli, EncodesLossilyByDefaultAndLosslesslyOnRequest) {
    WebPPlugin webp;
    // cwebp's default: lossy.
    ASSERT_EQ(velmar({"encode", gridPng, dir.file("default.webp")}).status, 0);
    const auto coded = readBytes(dir.file("default.webp"));
    // A "VP8 " chunk marks lossy coding; the search uses the four tag bytes without the
    // terminating zero.
    EXPECT_NE(std::search(coded.begin(), coded.end(), kVp8Tag, kVp8Tag + 4), coded.end());
    ASSERT_EQ(velmar({"encode", gridPng, dir.file("lossless.webp"), "--lossless"}).status, 0);
    const auto lossless = readAll(*webp.open(dir.file("lossless.webp")));
    // The picture's pixels; transparent pixels aside, exact.
    EXPECT_TRUE(visible(lossless) == visible(rgbaPattern(16, 16, true)));
    // The tool's own flags and the writer's key=value options given through --option must both be
    // taken; each run overwrites lossy.webp, and only its width is checked.
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"--lossy", "--quality", "30"},
             {"--lossy", "--quality", "90", "--method", "6", "--alpha-quality", "50",
              "--no-alpha-compression"},
             {"--option", "lossless=false", "--option", "quality=75.5"}}) {
        std::vector<std::string> all = {"encode", peakPng, dir.file("lossy.webp")};
        all.insert(all.end(), args.begin(), args.end());
        const auto run = velmar(all);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(webp.open(dir.file("lossy.webp"))->shape()[0], 128u);
    }
    // Several inputs into a folder.
    fs::create_directory(dir.path() / "out");
    // With -o naming a folder, each input is written there under its base name with .webp.
    const auto many = velmar({"encode", gridPng, peakPpm, "-o", dir.file("out")});
    EXPECT_EQ(many.status, 0) << many.err;
    EXPECT_TRUE(fs::exists(dir.path() / "out/grid.webp"));
    EXPECT_TRUE(fs::exists(dir.path() / "out/peak.webp"));
}

TEST_F(Cli, ARefusedEncodeLeavesTheExistingFileAsItWas) {
    const std::vector<std::uint8_t> precious = {'k', 'e', 'e', 'p'};
    writeBytes(dir.file("target.webp"), precious);
    // A value out of range that only the writer checks (an option of the tool's own is refused
    // as a usage mistake before any work).
    const auto run =
        velmar({"encode", peakPng, dir.file("target.webp"), "--option", "quality=101"});
    // Status 1 marks a failure during the work, not the 2 of a usage mistake; the message is the
    // writer's own, after the output path.
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "velmar: " + dir.file("target.webp") +
                           ": Quality should be between 0 (lossy: smallest, lossless: fastest) "
                           "and 100 (lossy: largest, lossless: slowest/best)\n");
    EXPECT_EQ(readBytes(dir.file("target.webp")), precious);
    // dir holds only the target file, so a single entry means the refused write left nothing
    // beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()),
              1);  // no temporary left
}

TEST_F(Cli, ReportsErrorsInOneLineWithTheirOwnMessage) {
    const std::string text = dir.file("text.webp");
    writeBytes(text, {'h', 'e', 'l', 'l', 'o', '\n'});
    // The file is six bytes, fewer than the eight a hint quotes, so all of it is shown, with the
    // newline as \x0a.
    const std::string textStart = "hello\\x0a";
    writeBytes(dir.file("deep.png"), {});
    // Status 2 with a line pointing to --help marks usage mistakes found before any work; status 1
    // marks failures during the work, each reported on one line naming the file involved.
    const struct {
        std::vector<std::string> args;
        int status;
        std::string err;
    } cases[] = {
        {{"info", dir.file("missing.webp")},
         1,
         "velmar: Cannot open file " + dir.file("missing.webp") +
             " for reading: No such file or directory\n"},
        // The plugin's own text, and what the file's first bytes say.
        {{"info", text},
         1,
         "velmar: " + text +
             ": Problem occured during retrieving image informations (not an image: starts "
             "with \"" +
             textStart + "\")\n"},
        {{"decode", lossyWebP, dir.file("o.png"), "--region", "100,0,29,1"},
         1,
         "velmar: " + lossyWebP + ": Required region out of image bounds\n"},
        {{"encode", peakPng, dir.file("o.webp"), "--option", "method=9"},
         1,
         "velmar: " + dir.file("o.webp") +
             ": Method should be between 0 (fast) and 6 (slower-better)\n"},
        {{"encode", peakPng, dir.file("o.webp"), "--bogus"},
         2,
         "velmar: unknown option --bogus\nTry 'velmar --help'.\n"},
        // The extensions the writer plugins claim.
        {{"decode", lossyWebP, dir.file("o.bmp")},
         2,
         "velmar: OUT must end in .jpe, .jpeg, .jpg, .pam, .pgm, .png, .ppm, .raw, .webp, or be "
         "-\nTry 'velmar --help'.\n"},
        {{"--plugins", dir.file("none"), "plugins"},
         1,
         "velmar: Cannot read plugin folder " + dir.file("none") + ": No such file or directory\n"},
        {{"frobnicate"}, 2, "velmar: unknown command frobnicate\nTry 'velmar --help'.\n"},
    };
    // Every case must leave standard output empty. The region 100,0,29,1 needs columns 100 to 128
    // of a 128-wide image, one past the last, so it is out of bounds; method=9 is above the
    // writer's limit of 6.
    for (const auto& c : cases) {
        const auto run = velmar(c.args);
        EXPECT_EQ(run.status, c.status) << c.args[0];
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(run.out, "");
    }
}

// 16-bit samples are scaled to 8 bits with rounding, as a 16-bit PNG's are.
TEST_F(Cli, ReadsSixteenBitNetpbmSamplesRounded) {
    // A 3 x 1, 16-bit grey PGM: 0, 32896 (128 x 257) and 65535.
    writeBytes(dir.file("deep.pgm"), {'P', '5', '\n', '3', ' ', '1', '\n', '6', '5', '5', '3', '5',
                                      '\n', 0, 0, 0x80, 0x80, 0xFF, 0xFF});
    // The PGM's maximum is 65535, so each sample is two bytes, high byte first; scaled to 8 bits
    // they become 0, 128 (32896 x 255 / 65535) and 255, and lossless coding keeps them for the
    // decode below.
    const auto run = velmar({"encode", dir.file("deep.pgm"), dir.file("o.webp"), "--lossless"});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto pgm = velmar({"decode", dir.file("o.webp"), "-", "--to", "pgm"});
    ASSERT_EQ(pgm.status, 0) << pgm.err;
    EXPECT_EQ(pgm.out, std::string("P5\n3 1\n255\n") + '\0' + '\x80' + '\xff');
}

TEST_F(Cli, ListsMatchingFilesSortedAsUris) {
    // c.png does not match the pattern and is left out; the two WebP files come back sorted even
    // though b was written first.
    for (const char* name : {"b.webp", "a.webp", "c.png"})
        writeBytes(dir.file(name), {});
    const auto run = velmar({"ls", dir.file("*.webp")});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "file://" + dir.file("a.webp") + "\nfile://" + dir.file("b.webp") + "\n");
    // --host puts the given host into the file URIs.
    EXPECT_THAT(velmar({"ls", dir.file("*.webp"), "--host", "server"}).out,
                HasSubstr("file://server/"));
}

TEST_F(Cli, FindsPluginsThroughThePathVariableAndPluginsOption) {
    // From an empty folder of its own the tool finds nothing; the variable brings them back.
    const std::string tool = dir.file("velmar");
    // The copy sits in dir, away from the plugin folder next to the built tool, so it has no
    // plugins of its own nearby.
    fs::copy_file(VELMAR_TOOL, tool);
    fs::permissions(tool, fs::perms::owner_all);
    // Builds a shell command from the env settings, the copy and each argument in single quotes,
    // with all output discarded; the result is std::system's raw status.
    auto runCopy = [&](std::vector<std::string> args, std::vector<std::string> env) {
        std::string command;
        for (const auto& e : env)
            command += e + " ";
        command += tool;
        for (const auto& a : args)
            command += " '" + a + "'";
        return std::system((command + " > /dev/null 2>&1").c_str());
    };
    // env -u removes VELMAR_PLUGIN_PATH, so the copy has no plugins and fails.
    EXPECT_NE(runCopy({"info", lossyWebP}, {"env -u VELMAR_PLUGIN_PATH"}), 0);
    // std::system returns a wait status, in which exit status 1 reads as 1 x 256 = 256.
    EXPECT_EQ(runCopy({"info", lossyWebP},
                      {"env", "VELMAR_PLUGIN_PATH=/nonexistent-a:" VELMAR_PLUGIN_DIR}),
              256);  // an unreadable folder in the variable is an error too
    // With the variable or --plugins naming the plugin folder, the copy succeeds.
    EXPECT_EQ(runCopy({"info", lossyWebP}, {"env", "VELMAR_PLUGIN_PATH=" VELMAR_PLUGIN_DIR}), 0);
    EXPECT_EQ(
        runCopy({"--plugins", VELMAR_PLUGIN_DIR, "info", lossyWebP}, {"env -u VELMAR_PLUGIN_PATH"}),
        0);
}

TEST_F(Cli, AnswersHelpAndVersion) {
    // The tool's help and each command's --help print a usage line and exit with 0.
    EXPECT_THAT(velmar({"--help"}).out, HasSubstr("usage: velmar"));
    for (const char* command : {"plugins", "info", "decode", "encode", "ls"}) {
        const auto run = velmar({command, "--help"});
        EXPECT_EQ(run.status, 0);
        EXPECT_THAT(run.out, HasSubstr(std::string("usage: velmar ") + command));
    }
    // The version is the project's, as CMake knows it, on the first line (the libraries the
    // plugins run with follow: CliVersionTest.cpp).
    EXPECT_THAT(velmar({"--version"}).out, StartsWith("velmar " VELMAR_PROJECT_VERSION "\n"));
    // Running with no arguments is a usage mistake: status 2.
    EXPECT_EQ(velmar({}).status, 2);
}

}  // namespace
