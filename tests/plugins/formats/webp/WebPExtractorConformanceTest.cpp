// Every WebP file opens with the shape, data type and properties libwebp reports, and reads
// byte for byte as libwebp decodes it with the same options: each file the tests make, and
// each corpus file where the corpus is present. Lossless files read exactly: the made ones as
// the pixels they were made of, the corpus's as the published sums of libwebp's decodes.
#include <fmt/format.h>
#include <fstream>
#include <map>

#include "Md5.h"
#include "TestImages.h"
#include "WebPSamples.h"
#include "WebPTestSupport.h"

using namespace velmar::test;

namespace {

// Opens `path` through the plugin and checks it against libwebp's view of the same bytes;
// the pixels the plugin read.
std::vector<std::uint8_t> expectReadsAsLibwebpDecodesIt(const WebPPlugin& webp,
                                                        const std::string& path) {
    const auto bytes = readBytes(path);
    WebPBitstreamFeatures features;
    EXPECT_EQ(WebPGetFeatures(bytes.data(), bytes.size(), &features), VP8_STATUS_OK);

    auto view = webp.open(path);
    const bool alpha = features.has_alpha != 0;
    EXPECT_EQ(view->shape(),
              (tessik::VectorX{std::uint64_t(features.width), std::uint64_t(features.height)}));
    EXPECT_EQ(view->dataType(),
              tessik::DataType(alpha ? tessik::DataTypeId::UINT8X4 : tessik::DataTypeId::UINT8X3));
    const auto& info = view->properties()->imageInfo();
    EXPECT_EQ(info.interpretation(), tessik::ImageInterpretation::RGB);
    EXPECT_EQ(info.hasAlpha(), alpha);
    EXPECT_EQ(info.axesInterpretation(), tessik::ImageType(tessik::ImageTypeId::IMAGE));

    const auto pixels = readAll(*view);
    EXPECT_TRUE(pixels == libwebpDecode(bytes, alpha)) << "the plugin's pixels differ";
    return pixels;
}

class MadeFile : public ::testing::TestWithParam<std::string> {};

TEST_P(MadeFile, ReadsAsLibwebpDecodesIt) {
    WebPPlugin webp;
    expectReadsAsLibwebpDecodesIt(webp, madeWebPFile(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Made, MadeFile, ::testing::ValuesIn(madeStillWebPNames()), fileTestName);

class MadeLosslessFile : public ::testing::TestWithParam<std::string> {};

TEST_P(MadeLosslessFile, ReadsExactlyAsThePictureItWasMadeOf) {
    WebPPlugin webp;
    const MadeWebP& entry = madeWebPEntry(GetParam());
    const auto view = webp.open(madeWebPFile(GetParam()));
    const std::size_t channels = entry.settings.alpha ? 4 : 3;
    ASSERT_EQ(view->dataType().elementCount(), channels);
    const auto got = readAll(*view);
    std::vector<std::uint8_t> rgba;
    for (std::size_t i = 0; i < got.size(); i += channels) {
        rgba.insert(rgba.end(), got.begin() + static_cast<long>(i),
                    got.begin() + static_cast<long>(i + 3));
        rgba.push_back(channels == 4 ? got[i + 3] : 255);
    }
    // Lossless coding keeps every visible pixel; the colour under alpha 0 may go.
    EXPECT_TRUE(visible(rgba) == visible(madePicture(entry)));
}

INSTANTIATE_TEST_SUITE_P(Made, MadeLosslessFile,
                         ::testing::ValuesIn(madeWebPNames([](const MadeWebP& entry) {
                             return entry.still() && entry.settings.lossless &&
                                    !entry.settings.nearLossless.has_value();
                         })),
                         fileTestName);

std::map<std::string, std::string> publishedSums() {
    std::map<std::string, std::string> sums;
    std::ifstream in(corpusFile("libwebp_tests.md5"));
    std::string sum, name;
    while (in >> sum >> name)
        sums[name] = sum;
    return sums;
}

std::vector<std::uint8_t> withHeader(const std::string& header,
                                     const std::vector<std::uint8_t>& pixels) {
    std::vector<std::uint8_t> file(header.begin(), header.end());
    file.insert(file.end(), pixels.begin(), pixels.end());
    return file;
}

// The plugin's pixels of a lossless corpus file, as PPM (and PAM with alpha), against the
// published sums of libwebp's own decodes (those of lossy files are of fancy upsampling).
void expectThePublishedSums(const WebPPlugin& webp, const std::string& name,
                            const std::map<std::string, std::string>& sums) {
    const auto bytes = readBytes(corpusFile(name));
    WebPBitstreamFeatures features;
    ASSERT_EQ(WebPGetFeatures(bytes.data(), bytes.size(), &features), VP8_STATUS_OK);
    if (features.format != 2)
        return;
    const bool alpha = features.has_alpha != 0;
    const auto pixels = readAll(*webp.open(corpusFile(name)));
    const std::uint64_t count = std::uint64_t(features.width) * std::uint64_t(features.height);
    std::vector<std::uint8_t> rgb, rgba;
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::uint8_t* p = pixels.data() + i * (alpha ? 4 : 3);
        rgb.insert(rgb.end(), p, p + 3);
        rgba.insert(rgba.end(), p, p + 3);
        rgba.push_back(alpha ? p[3] : 255);
    }
    const auto w = features.width, h = features.height;
    const auto ppmFile = withHeader(fmt::format("P6\n{} {}\n255\n", w, h), rgb);
    // The coding-tool vectors hold the grid (set 1) or the peak picture (set 2).
    if (name.rfind("lossless_vec_1_", 0) == 0) {
        EXPECT_EQ(ppmFile, readBytes(corpusFile("grid.ppm")));
        return;
    }
    if (name.rfind("lossless_vec_2_", 0) == 0) {
        EXPECT_EQ(ppmFile, readBytes(corpusFile("peak.ppm")));
        return;
    }
    const auto ppm = sums.find(name + ".ppm");
    if (ppm == sums.end())
        return;  // no published sum: libwebp's decode is the reference
    EXPECT_EQ(md5Hex(ppmFile), ppm->second);
    // The published RGBA sums keep the decoder's alpha even where the file declares none,
    // so they only apply to files with alpha.
    if (!alpha)
        return;
    const auto pam = sums.find(name + ".pam");
    ASSERT_NE(pam, sums.end()) << "no published sum for " << name;
    EXPECT_EQ(md5Hex(withHeader(fmt::format("P7\nWIDTH {}\nHEIGHT {}\nDEPTH 4\nMAXVAL 255\n"
                                            "TUPLTYPE RGB_ALPHA\nENDHDR\n",
                                            w, h),
                                rgba)),
              pam->second);
}

class CorpusFile : public ::testing::TestWithParam<std::string> {};

TEST_P(CorpusFile, ReadsAsLibwebpDecodesItAndLosslessFilesMatchThePublishedSums) {
    WebPPlugin webp;
    expectReadsAsLibwebpDecodesIt(webp, corpusFile(GetParam()));
    static const auto sums = publishedSums();
    expectThePublishedSums(webp, GetParam(), sums);
}

INSTANTIATE_TEST_SUITE_P(WebPCorpus, CorpusFile, ::testing::ValuesIn(corpusWebPFiles()),
                         fileTestName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(CorpusFile);

TEST(WebPCorpus, IsPresent) {
    VELMAR_REQUIRE_CORPUS();
    EXPECT_GT(corpusWebPFiles().size(), 100u);
}

}  // namespace
