// Memory follows the real data: sizes are checked before buffers are allocated, and a buffer
// the decoder fills is not touched before data arrives, whatever a header claims. Each case
// reads the tool's peak resident memory.
#include <fmt/format.h>
#include <gmock/gmock.h>

#include "CliSupport.h"
#include "SanitizedBuild.h"

using namespace velmar::test;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

constexpr long kBoundKilobytes = 64 * 1024;

std::uint32_t crc32(const std::uint8_t* data, std::size_t size, std::uint32_t crc = 0) {
    crc = ~crc;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void appendChunk(Bytes& png, const char* type, const Bytes& data) {
    const auto size = static_cast<std::uint32_t>(data.size());
    for (int shift : {24, 16, 8, 0})
        png.push_back(static_cast<std::uint8_t>(size >> shift));
    Bytes body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    png.insert(png.end(), body.begin(), body.end());
    const std::uint32_t crc = crc32(body.data(), body.size());
    for (int shift : {24, 16, 8, 0})
        png.push_back(static_cast<std::uint8_t>(crc >> shift));
}

// A PNG whose header declares `width` x `height` RGBA pixels, with a few bytes of image data.
Bytes lyingPng(std::uint32_t width, std::uint32_t height) {
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes header;
    for (const std::uint32_t side : {width, height}) {
        for (int shift : {24, 16, 8, 0})
            header.push_back(static_cast<std::uint8_t>(side >> shift));
    }
    header.insert(header.end(), {8, 6, 0, 0, 0});
    appendChunk(png, "IHDR", header);
    appendChunk(png, "IDAT", {0x78, 0x9C, 0x63, 0x00, 0x00});
    appendChunk(png, "IEND", {});
    return png;
}

class Memory : public ::testing::Test {
protected:
    // Runs the tool; checks its peak memory and that no allocator text reaches the user.
    ProcessResult run(const std::vector<std::string>& args) {
        return checked(runTool(args), fmt::format("{}", fmt::join(args, " ")));
    }
    // Runs a shell pipeline whose last command is the tool, "$0" in `pipeline`, with `args`
    // as $1...; checks the peak memory of the whole pipeline.
    ProcessResult runPipeline(const std::string& pipeline, const std::vector<std::string>& args) {
        std::vector<std::string> command = {"sh", "-c", pipeline, VELMAR_TOOL};
        command.insert(command.end(), args.begin(), args.end());
        return checked(runProcess(command), pipeline);
    }
    ProcessResult checked(ProcessResult result, const std::string& what) {
        if (kMeasuresOwnMemory) {
            EXPECT_LT(result.peakKilobytes, kBoundKilobytes) << what;
        }
        EXPECT_THAT(result.err, Not(HasSubstr("bad_alloc")));
        return result;
    }
    TempDir dir;
};

TEST_F(Memory, ARegionOutsideTheImageIsRefusedBeforeAnyAllocation) {
    const std::string one = dir.file("one.webp");
    writeBytes(one, makeWebP(1, 1));
    for (const char* region :
         {"0,0,20000,20000", "0,0,100000,100000", "0,0,18446744073709551615,2"}) {
        SCOPED_TRACE(region);
        const auto result = run({"decode", one, dir.file("o.ppm"), "--region", region});
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, "velmar: " + one + ": Required region out of image bounds\n");
    }
}

// A picture WebP cannot hold is refused by the writer before it reads a pixel; a PNG header
// that claims more picture than its data can hold is refused by its reader first.
TEST_F(Memory, PicturesLargerThanWebPAreRefusedFromTheirHeader) {
    writeBytes(dir.file("huge.png"), lyingPng(20000, 20000));
    const std::string pam = "P7\nWIDTH 16384\nHEIGHT 2\nDEPTH 3\nMAXVAL 255\nENDHDR\n";
    Bytes wide(pam.begin(), pam.end());
    wide.resize(wide.size() + 16384 * 2 * 3);
    writeBytes(dir.file("wide.pam"), wide);
    const struct {
        std::string file;
        std::string err;
    } cases[] = {
        {dir.file("huge.png"), "velmar: " + dir.file("huge.png") +
                                   ": PNG file damaged: 5 bytes of image data cannot hold a "
                                   "20000 x 20000 picture\n"},
        {dir.file("wide.pam"), "velmar: " + dir.file("o.webp") +
                                   ": Error occured during encoding: 'picture has invalid "
                                   "width/height' (16384 x 2 pixels of " +
                                   dir.file("wide.pam") + ")\n"},
    };
    for (const auto& c : cases) {
        const auto result = run({"encode", c.file, dir.file("o.webp")});
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, c.err);
    }
    EXPECT_FALSE(std::filesystem::exists(dir.file("o.webp")));
}

TEST_F(Memory, APictureWhoseDataEndsEarlyCostsOnlyWhatArrived) {
    writeBytes(dir.file("lying.png"), lyingPng(16000, 16000));
    const auto result = run({"encode", dir.file("lying.png"), dir.file("o.webp")});
    EXPECT_EQ(result.status, 1);
    EXPECT_THAT(result.err, HasSubstr("velmar: " + dir.file("lying.png") + ": "));
}

TEST_F(Memory, ALyingWebPHeaderCostsOnlyWhatArrived) {
    const std::string header = dir.file("header.webp");
    writeBytes(header, vp8xHeaderOnly(65536, 65535));
    const auto cut = run({"decode", header, dir.file("o.pam")});
    EXPECT_EQ(cut.status, 1);
    // Where the machine cannot even reserve the address space, the size is what is refused.
    EXPECT_THAT(cut.err,
                ::testing::AnyOf(
                    "velmar: " + header + ": Image data ends early: 0 of 65535 rows\n",
                    fmt::format("velmar: {}: 65536 x 65535 pixels of 3 bytes do not fit in memory "
                                "({} bytes)\n",
                                header, 65536ull * 65535ull * 3ull)));

    // An animation needs a frame chosen; its canvas is checked before it is made.
    const std::string animation = dir.file("animation.webp");
    writeBytes(animation, animationOnACanvas(16383));
    const auto animated = run({"decode", animation, dir.file("o.pam")});
    EXPECT_EQ(animated.status, 1);
    EXPECT_EQ(animated.err, "velmar: " + animation +
                                ": an animation of 2 frames: choose one with --frame N (1 to 2)\n");
    for (const char* number : {"1", "2"}) {
        SCOPED_TRACE(number);
        const auto frame = run({"decode", animation, dir.file("o.pam"), "--frame", number});
        EXPECT_EQ(frame.status, 1);
        EXPECT_EQ(frame.err, "velmar: " + animation +
                                 ": WebP animation canvas of 16383 x 16383 pixels is too large "
                                 "to decode (at most 67108864 pixels)\n");
    }
    EXPECT_FALSE(std::filesystem::exists(dir.file("o.pam")));
}

}  // namespace

// A picture followed by endless bytes on a pipe costs the picture: the stream is read only as
// far as the reader asks (it once held 4 GiB of what followed a 16 x 16 PPM); a WebP header
// that claims 4 GiB before endless zeros is described from its chunk headers.
TEST_F(Memory, AStreamIsReadOnlyAsFarAsThePictureNeeds) {
    const auto encoded =
        runPipeline("(printf 'P6\\n16 16\\n255\\n'; cat /dev/zero) | \"$0\" encode - \"$1\"",
                    {dir.file("o.webp")});
    EXPECT_EQ(encoded.status, 0) << encoded.err;
    EXPECT_TRUE(std::filesystem::exists(dir.file("o.webp")));
    // "RIFF", a size of 4 GiB - 1, "WEBP", a VP8L chunk of the same claim.
    writeBytes(dir.file("riff.bin"),
               {'R', 'I', 'F', 'F',  0xFF, 0xFF, 0xFF, 0xFF, 'W', 'E', 'B', 'P', 'V',
                'P', '8', 'L', 0xF0, 0xFF, 0xFF, 0xFF, 0x2F, 0,   0,   0,   0});
    const auto described = runPipeline("(cat \"$1\"; cat /dev/zero) | \"$0\" decode - \"$2\"",
                                       {dir.file("riff.bin"), dir.file("o.ppm")});
    EXPECT_EQ(described.status, 1);
    EXPECT_THAT(described.err, HasSubstr("velmar: standard input: "));
}

TEST_F(Memory, AStreamOfSomethingElseIsRefusedFromItsFirstBytes) {
    // A pipe cannot be read twice, so what is read of it is kept, as far as it is read; what
    // no plugin reads is refused from its first bytes instead of being read to its end (an
    // endless one, `velmar encode /dev/zero`, would never end).
    const std::string zeros = "\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00";
    const struct {
        std::string source;
        std::string start;
    } cases[] = {{"head -c 300000000 /dev/zero", zeros},
                 {"yes | head -c 300000000", "y\\x0ay\\x0ay\\x0ay\\x0a"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        const auto result =
            runPipeline(c.source + " | \"$0\" encode - \"$1\"", {dir.file("o.webp")});
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err,
                  "velmar: standard input: No format plugin reads files without an extension (not "
                  "an image: starts with \"" +
                      c.start + "\")\n");
    }
    const auto device = run({"encode", "/dev/zero", dir.file("o.webp")});
    EXPECT_EQ(device.status, 1);
    EXPECT_EQ(device.err,
              "velmar: /dev/zero: No format plugin reads files without an extension (not an image: "
              "starts with \"" +
                  zeros + "\")\n");
    EXPECT_FALSE(std::filesystem::exists(dir.file("o.webp")));
}
