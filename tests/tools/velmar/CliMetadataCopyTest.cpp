// Metadata choices without coding again: a WebP input with no encoder option keeps its image
// data byte for byte and only its metadata changes, as webpmux changes it (-strip, -set);
// files whose container is odd but that dwebp reads are copied too; a file cut in its image
// data fails. --metadata chooses the blocks as cwebp's -metadata does.
#include <fmt/format.h>
#include <gmock/gmock.h>

#include "CliSupport.h"
#include "OddWebPFiles.h"
#include "PictureFixtures.h"
#include "RiffChunks.h"

using namespace velmar::test;
using ::testing::HasSubstr;

namespace {

bool haveTools() {
    return std::string(VELMAR_WEBPMUX).size() > 0 && std::string(VELMAR_DWEBP).size() > 0;
}

#define VELMAR_REQUIRE_WEBPMUX() \
    if (!haveTools())            \
    GTEST_SKIP() << "webpmux or dwebp not found (Debian package webp)"

const MetadataChunks kAll = {iccProfile(), exifWithOrientation(1), xmpPacket()};

class MetadataCopy : public ::testing::Test {
protected:
    void SetUp() override {
        photo = dir.file("photo.webp");
        // A lossy picture with alpha, as cwebp -q 80 makes it, with the three blocks.
        writeBytes(photo,
                   withMetadata(
                       makeWebP(120, 80, {.lossless = false, .alpha = true, .quality = 80}), kAll));
    }

    ProcessResult encode(const std::string& input, const std::string& output,
                         std::vector<std::string> options = {}) {
        std::vector<std::string> args = {"encode", input, output};
        args.insert(args.end(), options.begin(), options.end());
        return runTool(args);
    }

    // What webpmux makes of `input` with `arguments` (-strip icc, -set exif FILE...).
    Bytes webpmux(const std::string& input, std::vector<std::string> arguments) {
        std::vector<std::string> args = {VELMAR_WEBPMUX};
        args.insert(args.end(), arguments.begin(), arguments.end());
        args.insert(args.end(), {input, "-o", dir.file("webpmux.webp")});
        const auto run = runProcess(args);
        EXPECT_EQ(run.status, 0) << run.err;
        return readBytes(dir.file("webpmux.webp"));
    }

    TempDir dir;
    std::string photo;
};

TEST_F(MetadataCopy, WithoutEncoderOptionsAWebPIsCopiedNotCodedAgain) {
    const auto run = encode(photo, dir.file("out.webp"));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(readBytes(dir.file("out.webp")), readBytes(photo));
    EXPECT_THAT(run.err, HasSubstr(", lossy+alpha (image data copied); metadata ICCP"));
    // An encoder option asks for new pixels: coded again.
    const auto coded = encode(photo, dir.file("coded.webp"), {"-q", "80"});
    ASSERT_EQ(coded.status, 0) << coded.err;
    EXPECT_THAT(coded.err, ::testing::Not(HasSubstr("copied")));
    EXPECT_NE(readBytes(dir.file("coded.webp")), readBytes(photo));
}

TEST_F(MetadataCopy, StripIsWhatWebpmuxStripGives) {
    VELMAR_REQUIRE_WEBPMUX();
    // Each block stripped in turn, as webpmux takes one at a time.
    writeBytes(dir.file("no-icc.webp"), webpmux(photo, {"-strip", "icc"}));
    writeBytes(dir.file("no-icc-exif.webp"), webpmux(dir.file("no-icc.webp"), {"-strip", "exif"}));
    const Bytes bare = webpmux(dir.file("no-icc-exif.webp"), {"-strip", "xmp"});
    for (const auto& options : std::vector<std::vector<std::string>>{
             {"--strip"}, {"--metadata", "none"}, {"-metadata", "none"}}) {
        SCOPED_TRACE(options.front());
        ASSERT_EQ(encode(photo, dir.file("out.webp"), options).status, 0);
        EXPECT_EQ(readBytes(dir.file("out.webp")), bare);
    }
    // Still lossy, and smaller: not a lossless file many times the size.
    EXPECT_LT(bare.size(), readBytes(photo).size());
    ASSERT_EQ(encode(photo, dir.file("xmp.webp"), {"--metadata", "xmp"}).status, 0);
    EXPECT_EQ(readBytes(dir.file("xmp.webp")), readBytes(dir.file("no-icc-exif.webp")));
    ASSERT_EQ(encode(photo, dir.file("two.webp"), {"--metadata", "xmp,icc"}).status, 0);
    EXPECT_EQ(readBytes(dir.file("two.webp")), webpmux(photo, {"-strip", "exif"}));
}

TEST_F(MetadataCopy, SetIsWhatWebpmuxSetGives) {
    VELMAR_REQUIRE_WEBPMUX();
    const struct {
        const char* kind;
        std::string payload;
    } cases[] = {
        {"icc", iccProfile("GRAY")},
        {"exif", exifWithOrientation(8)},
        {"xmp", "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">other</x:xmpmeta>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        const std::string file = dir.file(std::string(c.kind) + ".bin");
        writeBytes(file, Bytes(c.payload.begin(), c.payload.end()));
        const auto run =
            encode(photo, dir.file("out.webp"), {"--set", std::string(c.kind) + "=" + file});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(readBytes(dir.file("out.webp")), webpmux(photo, {"-set", c.kind, file}));
        // Set on a file stripped of all else: the block alone.
        ASSERT_EQ(encode(photo, dir.file("alone.webp"),
                         {"--strip", "--set", std::string(c.kind) + "=" + file})
                      .status,
                  0);
        const Bytes alone = readBytes(dir.file("alone.webp"));
        EXPECT_EQ(webpChunk(alone, c.kind == std::string("xmp")   ? "XMP "
                                   : c.kind == std::string("icc") ? "ICCP"
                                                                  : "EXIF"),
                  c.payload);
        EXPECT_EQ(riffChunks(alone).size(), 4u);  // VP8X, ALPH, VP8 and the block
    }
    // A file that cannot be read is a failure about that file, before any output.
    const auto missing =
        encode(photo, dir.file("never.webp"), {"--set", "icc=" + dir.file("no.icc")});
    EXPECT_EQ(missing.status, 1);
    EXPECT_THAT(missing.err, HasSubstr(dir.file("no.icc")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("never.webp")));
}

TEST_F(MetadataCopy, OddFilesDwebpReadsAreCopiedWithoutRefusal) {
    VELMAR_REQUIRE_WEBPMUX();
    for (const auto& odd : oddWebPFiles(readBytes(photo))) {
        SCOPED_TRACE(odd.name);
        writeBytes(dir.file("odd.webp"), odd.file);
        ASSERT_EQ(runProcess({VELMAR_DWEBP, "-quiet", dir.file("odd.webp"), "-pam", "-o",
                              dir.file("odd.pam")})
                      .status,
                  0);
        const struct {
            std::vector<std::string> options;
            bool copied;
        } ways[] = {{{}, true}, {{"--strip"}, true}, {{"-q", "50"}, false}};
        for (const auto& way : ways) {
            SCOPED_TRACE(way.copied ? "copied" : "coded again");
            const auto run = encode(dir.file("odd.webp"), dir.file("out.webp"), way.options);
            ASSERT_EQ(run.status, 0) << run.err;
            EXPECT_EQ(run.err.find("(image data copied)") != std::string::npos, way.copied);
            if (way.copied) {
                // The same pixels as dwebp gives of the odd file.
                ASSERT_EQ(runProcess({VELMAR_DWEBP, "-quiet", dir.file("out.webp"), "-pam", "-o",
                                      dir.file("out.pam")})
                              .status,
                          0);
                EXPECT_EQ(readBytes(dir.file("out.pam")), readBytes(dir.file("odd.pam")));
            }
        }
    }
}

TEST_F(MetadataCopy, AFileCutInItsImageDataFailsNamingIt) {
    const Bytes file = readBytes(photo);
    std::size_t imageEnd = 0;
    for (const auto& chunk : riffChunks(file)) {
        if (chunk.fourcc == "VP8 ")
            imageEnd = chunk.offset + 8 + chunk.payload.size();
    }
    writeBytes(dir.file("cut.webp"), truncated(file, imageEnd - 100));
    for (const auto& options : std::vector<std::vector<std::string>>{{}, {"--strip"}}) {
        const auto run = encode(dir.file("cut.webp"), dir.file("out.webp"), options);
        EXPECT_EQ(run.status, 1);
        EXPECT_THAT(run.err, ::testing::StartsWith("velmar: " + dir.file("cut.webp") +
                                                   ": Image data ends early"));
        EXPECT_FALSE(std::filesystem::exists(dir.file("out.webp")));
    }
}

TEST_F(MetadataCopy, AWebPOnStandardInputIsCopiedToo) {
    const Bytes file = readBytes(photo);
    ProcessOptions input;
    input.input = std::string(file.begin(), file.end());
    const auto run = runTool({"encode", "-", "-", "--quiet"}, input);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Bytes(run.out.begin(), run.out.end()), file);
}

TEST_F(MetadataCopy, MetadataChoosesTheBlocksOfACodedPictureAsCwebpDoes) {
    if (std::string(VELMAR_CWEBP).empty())
        GTEST_SKIP() << "cwebp not found (Debian package webp)";
    // cwebp reads a PNG's ICC profile and XMP packet (not its eXIf chunk).
    writeBytes(dir.file("in.png"),
               makePng({64, 48, 3, 8, rgbPattern(64, 48), {iccProfile(), "", xmpPacket()}}));
    for (const char* choice : {"all", "none", "icc", "exif,xmp", "xmp,icc"}) {
        SCOPED_TRACE(choice);
        ASSERT_EQ(encode(dir.file("in.png"), dir.file("ours.webp"), {"-metadata", choice}).status,
                  0);
        ASSERT_EQ(runProcess({VELMAR_CWEBP, "-quiet", "-metadata", choice, dir.file("in.png"), "-o",
                              dir.file("theirs.webp")})
                      .status,
                  0);
        EXPECT_EQ(readBytes(dir.file("ours.webp")), readBytes(dir.file("theirs.webp")));
    }
}

}  // namespace
