// The JPEG writer, its files read back by libjpeg itself: grey and colour, alpha left out,
// quality and its range, the cjpeg file at the default settings, the namespaced options, the
// input read in strips and the output written as it comes, and failures on either side.
#include <gtest/gtest.h>

#include <algorithm>
#include <csetjmp>
#include <string>
#include <vector>

#include "ExpectThrow.h"
#include "JpegFixtures.h"
#include "ProcessRunner.h"
#include "TempDir.h"
#include "tessik/Error.h"
#include "tessik/MemoryStreamAccess.h"
#include "tessik/VariantDataValue.h"
#include "velmar/Exceptions.h"

using namespace velmar::test;

namespace {

const std::string kQualityText =
    "Quality should be between 0 (smallest file) and 100 (best quality)";

// What libjpeg reads in a file's header.
struct JpegHeader {
    int width, height, components;
    J_COLOR_SPACE colourSpace;
    int lumaH, lumaV;  // sampling factors of the first component
    bool progressive;
};

JpegHeader headerOf(const Bytes& file) {
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, file.data(), static_cast<unsigned long>(file.size()));
    jpeg_read_header(&info, TRUE);
    const JpegHeader header{static_cast<int>(info.image_width),
                            static_cast<int>(info.image_height),
                            info.num_components,
                            info.jpeg_color_space,
                            info.comp_info[0].h_samp_factor,
                            info.comp_info[0].v_samp_factor,
                            info.progressive_mode != 0};
    jpeg_destroy_decompress(&info);
    return header;
}

Bytes encode(std::shared_ptr<tessik::View> view, const velmar::OptionMap& options = {},
             std::vector<std::string>* notices = nullptr) {
    const auto stream = std::make_shared<tessik::MemoryStreamAccess>();
    const auto writer = jpegPlugin().writer->createWriter(std::move(view), stream, "JPEG", options);
    writer->write();
    if (notices)
        *notices = writer->notices();
    return stream->bytes();
}

velmar::OptionMap quality(double value) {
    velmar::OptionMap options;
    options.set("quality", value);
    return options;
}

// Samples of smooth gradients, which 4:2:0 coding keeps close.
Bytes gradient(int width, int height, int channels) {
    Bytes pixels(static_cast<std::size_t>(width) * height * channels);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int samples[] = {x * 255 / (width - 1), y * 255 / (height - 1),
                                   (x + y) * 127 / (width + height)};
            for (int c = 0; c < channels; ++c)
                pixels[(static_cast<std::size_t>(y) * width + x) * channels + c] =
                    static_cast<std::uint8_t>(samples[c]);
        }
    }
    return pixels;
}

// Samples of a photograph-like picture: gradients, edges and fine detail.
Bytes photo(int width, int height, int channels) {
    Bytes pixels = samplePattern(width, height, channels);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<std::uint8_t>(pixels[i] / 2 + (i * 2654435761u >> 27));
    return pixels;
}

TEST(JpegWriter, WritesGreyAsGreyAndColourAsHalvedChroma) {
    struct Case {
        std::uint32_t channels;
        int components;
        J_COLOR_SPACE space;
        int sampling;
    };
    for (const Case c : {Case{1, 1, JCS_GRAYSCALE, 1}, Case{3, 3, JCS_YCbCr, 2}}) {
        SCOPED_TRACE(c.channels);
        Bytes pixels = gradient(37, 23, static_cast<int>(c.channels));
        const Bytes file = encode(viewOf(pixels, 37, 23, c.channels));
        const JpegHeader header = headerOf(file);
        EXPECT_EQ(header.width, 37);
        EXPECT_EQ(header.height, 23);
        EXPECT_EQ(header.components, c.components);
        EXPECT_EQ(header.colourSpace, c.space);
        EXPECT_EQ(header.lumaH, c.sampling);
        EXPECT_EQ(header.lumaV, c.sampling);
        EXPECT_FALSE(header.progressive);
        EXPECT_LT(meanDifference(libjpegPixels(file), pixels), 2.0);
    }
}

// JPEG has no alpha: it is left out, the picture still written, and the writer says so.
TEST(JpegWriter, LeavesAlphaOutAndSaysSo) {
    for (const std::uint32_t channels : {2u, 4u}) {
        Bytes pixels = samplePattern(16, 16, static_cast<int>(channels));
        std::vector<std::string> notices;
        const Bytes file = encode(viewOf(pixels, 16, 16, channels), {}, &notices);
        EXPECT_EQ(headerOf(file).components, static_cast<int>(channels) - 1);
        EXPECT_EQ(notices, std::vector<std::string>{"alpha left out: JPEG has no alpha"});
    }
    Bytes opaque = samplePattern(16, 16, 3);
    std::vector<std::string> notices{"stale"};
    encode(viewOf(opaque, 16, 16, 3), {}, &notices);
    EXPECT_TRUE(notices.empty());
}

// Higher quality: a larger file, closer to the picture.
TEST(JpegWriter, HigherQualityGivesALargerFileAndASmallerError) {
    Bytes pixels = photo(96, 64, 3);
    std::size_t lastSize = 0;
    double lastError = 1e9;
    for (const double q : {5.0, 25.0, 50.0, 75.0, 90.0, 100.0}) {
        SCOPED_TRACE(q);
        const Bytes file = encode(viewOf(pixels, 96, 64, 3), quality(q));
        const double error = meanDifference(libjpegPixels(file), pixels);
        EXPECT_GT(file.size(), lastSize);
        EXPECT_LT(error, lastError);
        lastSize = file.size();
        lastError = error;
    }
}

TEST(JpegWriter, QualityOutsideZeroToHundredIsRefused) {
    Bytes pixels = samplePattern(8, 8, 3);
    auto& writer = *jpegPlugin().writer;
    for (const double bad : {-1.0, -0.01, 100.5, 101.0}) {
        SCOPED_TRACE(bad);
        const auto stream = std::make_shared<tessik::MemoryStreamAccess>();
        EXPECT_THROW_EXACT(
            writer.createWriter(viewOf(pixels, 8, 8, 3), stream, "JPEG", quality(bad)),
            tessik::Error, kQualityText);
        const auto made = writer.createWriter(viewOf(pixels, 8, 8, 3), stream, "JPEG", {});
        EXPECT_THROW_EXACT(made->setOption("quality", tessik::VariantDataValue::create(bad)),
                           tessik::Error, kQualityText);
    }
    for (const double good : {0.0, 100.0})
        EXPECT_FALSE(encode(viewOf(pixels, 8, 8, 3), quality(good)).empty()) << good;
}

// setOption knows "quality" (as a number of any kind) and nothing else, before writeInit.
TEST(JpegWriter, SetOptionChangesQualityBeforeWriting) {
    Bytes pixels = photo(32, 32, 3);
    const auto stream = std::make_shared<tessik::MemoryStreamAccess>();
    const auto writer =
        jpegPlugin().writer->createWriter(viewOf(pixels, 32, 32, 3), stream, "JPEG", {});
    writer->setOption("quality", tessik::VariantDataValue::create(std::int64_t{30}));
    EXPECT_THROW_EXACT(
        writer->setOption("jpeg.progressive", tessik::VariantDataValue::create(true)),
        tessik::Error, "Unknown option parameter. Impossible to set option");
    writer->write();
    EXPECT_EQ(stream->bytes(), encode(viewOf(pixels, 32, 32, 3), quality(30)));
    // libjpeg's quality is whole: a fraction is rounded.
    EXPECT_EQ(stream->bytes(), encode(viewOf(pixels, 32, 32, 3), quality(29.6)));
    EXPECT_THROW_EXACT(writer->setOption("quality", tessik::VariantDataValue::create(50.0)),
                       velmar::EncodingError,
                       "Calling setOption whereas header has already been written.");
}

// A picture written as a Netpbm file to `path`.
void writeNetpbm(const std::string& path, const Bytes& pixels, int width, int height,
                 int channels) {
    const std::string header = std::string(channels == 1 ? "P5" : "P6") + "\n" +
                               std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    Bytes file(header.begin(), header.end());
    file.insert(file.end(), pixels.begin(), pixels.end());
    writeBytes(path, file);
}

// With the default settings the file is cjpeg's at its default quality, byte for byte: the
// same libjpeg settings (4:2:0, standard Huffman tables, JFIF header, integer DCT).
TEST(JpegWriter, DefaultSettingsMakeTheFileCjpegMakes) {
    if (std::string(VELMAR_CJPEG).empty())
        GTEST_SKIP() << "cjpeg not found (Debian's libjpeg-turbo-progs)";
    TempDir dir;
    for (const int channels : {1, 3}) {
        SCOPED_TRACE(channels);
        Bytes pixels = photo(75, 41, channels);
        const std::string input = dir.file(channels == 1 ? "in.pgm" : "in.ppm");
        writeNetpbm(input, pixels, 75, 41, channels);
        const ProcessResult cjpeg = runProcess({VELMAR_CJPEG, "-quality", "75", input});
        ASSERT_EQ(cjpeg.status, 0) << cjpeg.err;
        const Bytes reference(cjpeg.out.begin(), cjpeg.out.end());
        EXPECT_EQ(encode(viewOf(pixels, 75, 41, static_cast<std::uint32_t>(channels))), reference);
        EXPECT_EQ(encode(viewOf(pixels, 75, 41, static_cast<std::uint32_t>(channels)), quality(75)),
                  reference);
    }
}

// "jpeg.progressive" makes a progressive file, "jpeg.optimize" a smaller file of the same
// pixels; a host that sets neither gets the baseline file.
TEST(JpegWriter, ProgressiveAndOptimizeOptionsAreReadWhenPresent) {
    Bytes pixels = photo(64, 48, 3);
    const Bytes plain = encode(viewOf(pixels, 64, 48, 3));
    velmar::OptionMap progressive;
    progressive.set("jpeg.progressive", true);
    const Bytes progressiveFile = encode(viewOf(pixels, 64, 48, 3), progressive);
    EXPECT_TRUE(headerOf(progressiveFile).progressive);
    EXPECT_EQ(libjpegPixels(progressiveFile), libjpegPixels(plain));

    velmar::OptionMap optimize;
    optimize.set("jpeg.optimize", true);
    const Bytes optimized = encode(viewOf(pixels, 64, 48, 3), optimize);
    EXPECT_LT(optimized.size(), plain.size());
    EXPECT_EQ(libjpegPixels(optimized), libjpegPixels(plain));

    velmar::OptionMap off;
    off.set("jpeg.progressive", false);
    off.set("jpeg.optimize", false);
    EXPECT_EQ(encode(viewOf(pixels, 64, 48, 3), off), plain);
}

// An RGB view whose samples are made when read, recording the rows of each read and where
// the output stood then.
class RecordingImage final : public tessik::ImageView {
public:
    RecordingImage(std::uint64_t w, std::uint64_t h, const tessik::MemoryStreamAccess* output)
        : m_shape{w, h}, m_output(output) {}
    std::shared_ptr<tessik::Extension> extension(std::uint64_t) const override {
        throw tessik::Error("none");
    }
    tessik::FlagSet<tessik::ImageCapability> capabilities() const override {
        return tessik::ImageCapability::READ;
    }
    const tessik::VectorX& shape() const override { return m_shape; }
    tessik::DataType dataType() const override {
        return tessik::DataType(tessik::DataTypeId::UINT8X3);
    }
    std::shared_ptr<const tessik::ImageProperties> properties() const override {
        auto properties = tessik::ImageProperties::fromDataType(dataType());
        properties->imageInfo().setInterpretation(tessik::ImageInterpretation::RGB);
        return properties;
    }
    std::shared_ptr<tessik::MetadataNode> metadata() const override { return nullptr; }
    void readRegion(const tessik::RegionX& region, void* dst) override {
        if (failAtRow && region.origin()[1] >= *failAtRow)
            throw tessik::Error("the input failed");
        rows.push_back(region.size()[1]);
        outputBytes.push_back(m_output ? m_output->bytes().size() : 0);
        auto* out = static_cast<std::uint8_t*>(dst);
        for (std::uint64_t i = 0; i < region.elementCount() * 3; ++i)
            out[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 24);
    }
    std::vector<std::uint64_t> rows, outputBytes;
    std::optional<std::uint64_t> failAtRow;

private:
    tessik::VectorX m_shape;
    const tessik::MemoryStreamAccess* m_output;
};

// The input is read in strips of a few rows, and coded bytes reach the output while the
// strips are still being read: nothing holds the whole picture.
TEST(JpegWriter, ReadsStripsAndWritesAsItGoes) {
    const auto stream = std::make_shared<tessik::MemoryStreamAccess>();
    const auto image = std::make_shared<RecordingImage>(256, 1024, stream.get());
    jpegPlugin().writer->createWriter(image, stream, "JPEG", quality(95))->write();
    ASSERT_FALSE(image->rows.empty());
    EXPECT_LE(*std::max_element(image->rows.begin(), image->rows.end()), 16u);
    std::uint64_t total = 0;
    for (const auto rows : image->rows)
        total += rows;
    EXPECT_EQ(total, 1024u);
    ASSERT_GT(stream->bytes().size(), 3u << 16);
    // Output had arrived before the last strip was read.
    EXPECT_GT(image->outputBytes.back(), 0u);
    EXPECT_EQ(libjpegPixels(stream->bytes()).size(), 256u * 1024u * 3u);
}

// A failing input stops the writer with the input's exception.
TEST(JpegWriter, AnInputThatFailsStopsTheWriteWithItsError) {
    const auto image = std::make_shared<RecordingImage>(64, 64, nullptr);
    image->failAtRow = 32;
    EXPECT_THROW_EXACT(encode(image), tessik::Error, "the input failed");
}

// An output stream that fails after `limit` bytes: by throwing, or by taking fewer bytes.
class FailingStream final : public tessik::MemoryStreamAccess {
public:
    FailingStream(std::uint64_t limit, bool throws) : m_limit(limit), m_throws(throws) {}
    std::uint64_t write(std::uint64_t count, const void* src) override {
        if (bytes().size() + count <= m_limit)
            return MemoryStreamAccess::write(count, src);
        if (m_throws)
            throw tessik::Error("disk full");
        return MemoryStreamAccess::write(m_limit - bytes().size(), src);
    }

private:
    std::uint64_t m_limit;
    bool m_throws;
};

TEST(JpegWriter, AnOutputThatFailsStopsTheWriteWithItsError) {
    Bytes pixels = photo(256, 256, 3);
    for (const std::uint64_t limit : {0ull, 70000ull}) {
        SCOPED_TRACE(limit);
        const auto throwing = std::make_shared<FailingStream>(limit, true);
        EXPECT_THROW_EXACT(
            jpegPlugin()
                .writer->createWriter(viewOf(pixels, 256, 256, 3), throwing, "JPEG", quality(100))
                ->write(),
            tessik::Error, "disk full");
        const auto shortWrite = std::make_shared<FailingStream>(limit, false);
        EXPECT_THROW(
            jpegPlugin()
                .writer->createWriter(viewOf(pixels, 256, 256, 3), shortWrite, "JPEG", quality(100))
                ->write(),
            tessik::Error);
    }
}

// A picture larger than JPEG holds is refused before a byte is written: an existing file
// stays as it was.
TEST(JpegWriter, APictureTooLargeForJpegLeavesTheFileAsItWas) {
    TempDir dir;
    const std::string path = dir.file("out.jpg");
    writeBytes(path, {'o', 'l', 'd'});
    const auto image = std::make_shared<RecordingImage>(65501, 2, nullptr);
    EXPECT_THROW_EXACT(jpegPlugin().writer->createWriter(image, path, "JPEG", {})->write(),
                       tessik::Error,
                       "JPEG files hold at most 65500 x 65500 pixels, not 65501 x 2");
    EXPECT_EQ(readBytes(path), (Bytes{'o', 'l', 'd'}));
    EXPECT_TRUE(image->rows.empty());

    Bytes pixels = samplePattern(20, 10, 3);
    jpegPlugin().writer->createWriter(viewOf(pixels, 20, 10, 3), path, "JPEG", {})->write();
    EXPECT_EQ(headerOf(readBytes(path)).width, 20);
}

}  // namespace
