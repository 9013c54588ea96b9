// Encoding decodes its input as the writer reads it: a PNG's rows go straight from libpng
// into the writer's strips, so the decoded picture never exists whole, and a lossy encode
// needs less memory than cwebp's, which holds the file, the decoded picture and the
// encoder's planes at once. Inputs are read block by block from where they are, a URI too.
#include <gmock/gmock.h>
#include <png.h>

#include <cstdio>

#include "CliSupport.h"
#include "PictureFixtures.h"
#include "SanitizedBuild.h"
#include "TestHttpServer.h"

using namespace velmar::test;
using ::testing::HasSubstr;

namespace {

// Writes a w x h RGB PNG of noise over a gradient, row by row, so that this process (whose
// resident memory a child's peak starts from) never holds the picture.
void writeLargePng(const std::string& path, int w, int h) {
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 1);
    png_write_info(png, info);
    std::vector<std::uint8_t> row(static_cast<std::size_t>(w) * 3);
    std::uint32_t state = 1;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            state = state * 1664525u + 1013904223u;
            const auto noise = static_cast<int>(state >> 28);
            std::uint8_t* pixel = row.data() + x * 3;
            pixel[0] = static_cast<std::uint8_t>((x * 255 / w + noise) & 0xFF);
            pixel[1] = static_cast<std::uint8_t>((y * 255 / h + noise) & 0xFF);
            pixel[2] = static_cast<std::uint8_t>(((x + y) & 0xFF) ^ noise);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
}

TEST(EncodeMemory, ALossyEncodeOfAPngNeedsLessMemoryThanCwebp) {
    if (std::string(VELMAR_CWEBP).empty())
        GTEST_SKIP() << "cwebp not found (Debian package webp)";
    if (!kMeasuresOwnMemory)
        GTEST_SKIP() << "resident memory is not the tool's own under the address sanitizer";
    TempDir dir;
    const std::string png = dir.file("large.png");
    writeLargePng(png, 3072, 2048);  // 18 MiB of samples
    const auto ours =
        runTool({"encode", png, dir.file("ours.webp"), "--lossy", "-q", "75", "-m", "4"});
    ASSERT_EQ(ours.status, 0) << ours.err;
    const auto theirs = runProcess(
        {VELMAR_CWEBP, "-quiet", "-q", "75", "-m", "4", png, "-o", dir.file("theirs.webp")});
    ASSERT_EQ(theirs.status, 0) << theirs.err;
    EXPECT_EQ(readBytes(dir.file("ours.webp")), readBytes(dir.file("theirs.webp")));
    EXPECT_LT(ours.peakKilobytes, theirs.peakKilobytes)
        << "ours " << ours.peakKilobytes << " KiB, cwebp's " << theirs.peakKilobytes << " KiB";
}

TEST(EncodeInput, PicturesAreReadFromAUriWithTheirMetadata) {
    TempDir root, uploads, dir;
    const MetadataChunks chunks = {iccProfile(), exifWithOrientation(3), xmpPacket()};
    PngPicture png;
    png.width = 300;
    png.height = 200;
    png.samples = rgbPattern(300, 200);
    png.metadata = chunks;
    png.metadataAfterImage = true;
    writeBytes(root.file("in.png"), makePng(png));
    JpegPicture jpeg;
    jpeg.width = 300;
    jpeg.height = 200;
    jpeg.samples = rgbPattern(300, 200);
    jpeg.metadata = chunks;
    writeBytes(root.file("in.jpg"), makeJpeg(jpeg));
    const TestHttpServer server(root.path().string(), uploads.path().string());
    for (const char* name : {"in.png", "in.jpg"}) {
        SCOPED_TRACE(name);
        const std::string out = dir.file(std::string(name) + ".webp");
        const auto run =
            runTool({"encode", server.url(std::string("/files/") + name), out, "-lossless"});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_THAT(run.err, HasSubstr("300 x 200"));
        const Bytes file = readBytes(out);
        EXPECT_EQ(webpChunk(file, "ICCP"), chunks.iccp);
        EXPECT_EQ(webpChunk(file, "EXIF"), chunks.exif);
        EXPECT_EQ(webpChunk(file, "XMP "), chunks.xmp);
    }
    EXPECT_EQ(decodedPixels(dir.file("in.png.webp")), rgbPattern(300, 200));
}

// A picture whose data ends inside its pixels fails while the writer reads it: the message
// names the input, and no output is left.
TEST(EncodeInput, APictureCutInItsPixelsFailsNamingItAndWritesNothing) {
    TempDir dir;
    PngPicture png;
    png.width = 300;
    png.height = 200;
    png.samples = rgbPattern(300, 200);
    JpegPicture jpeg;
    jpeg.width = 300;
    jpeg.height = 200;
    jpeg.samples = rgbPattern(300, 200);
    const struct {
        const char* name;
        Bytes file;
    } cases[] = {{"cut.png", makePng(png)}, {"cut.jpg", makeJpeg(jpeg)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string input = dir.file(c.name);
        writeBytes(input, truncated(c.file, c.file.size() / 2));
        for (const char* lossy : {"--lossy", "--quiet"}) {
            const auto run = runTool({"encode", input, dir.file("out.webp"), lossy});
            EXPECT_EQ(run.status, 1);
            EXPECT_THAT(run.err, ::testing::StartsWith("velmar: " + input + ": "));
            EXPECT_THAT(run.err, ::testing::Not(HasSubstr("out.webp")));
            EXPECT_EQ(entriesOf(dir.path()), std::vector<std::string>{c.name});
        }
        std::filesystem::remove(input);
    }
}

}  // namespace
