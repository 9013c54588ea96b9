// What the writer encodes comes back: exactly in lossless mode, within lossy error in lossy
// mode, and byte for byte what libwebp's own encoder makes of the same picture.
#include <fmt/format.h>
#include <webp/encode.h>
#include <cmath>

#include "ExpectThrow.h"
#include "TestImages.h"
#include "WebPSamples.h"
#include "WebPTestSupport.h"
#include "tessik/Error.h"
#include "tessik/MemoryStreamAccess.h"
#include "tessik/StreamAccessFactory.h"

using namespace velmar::test;
using tessik::ImageInterpretation;

namespace {

struct Encoded {
    std::vector<std::uint8_t> file;
    std::shared_ptr<tessik::ImageView> decoded;  // through the plugin's extractor
};

Encoded encode(const WebPPlugin& webp, const std::shared_ptr<tessik::ImageView>& image,
               const velmar::OptionMap& options = {}) {
    // Writes with a single write(), then reads the bytes back through the plugin's own extractor,
    // so each test gets both the file and the plugin's decode of it.
    auto stream = std::make_shared<tessik::MemoryStreamAccess>();
    webp.library->writer->createWriter(image, stream, "WEBP", options)->write();
    Encoded out{stream->bytes(), nullptr};
    out.decoded = webp.extractor().createExtractor(
        tessik::StreamAccessFactory::fromMemory(out.file), "WEBP", velmar::OptionMap());
    return out;
}

struct Size {
    std::uint64_t w, h;
};
// Shapes that are one pixel wide or high, odd in both axes, and one larger picture.
constexpr Size kSizes[] = {{1, 1}, {13, 1}, {1, 13}, {5, 3}, {300, 211}};

TEST(WebPWriterRoundTrip, LosslessColourComesBackExactly) {
    WebPPlugin webp;
    for (const auto [w, h] : kSizes) {
        for (const bool alpha : {false, true}) {
            SCOPED_TRACE(fmt::format("{}x{} alpha {}", w, h, alpha));
            // Samples are packed per pixel, so pixel i starts at i × channels, e.g. pixel 2 of an
            // RGBA image at sample 8.
            const std::uint32_t channels = alpha ? 4 : 3;
            const auto image = makeNoise(w, h, channels, ImageInterpretation::RGB, alpha);
            const auto result = encode(webp, image);
            ASSERT_EQ(result.decoded->shape(), (tessik::VectorX{w, h}));
            ASSERT_EQ(result.decoded->dataType().elementCount(), channels);
            const auto pixels = readAll(*result.decoded);
            const auto* expected = samplesOf(*image);
            for (std::uint64_t i = 0; i < w * h; ++i) {
                const auto* got = pixels.data() + i * channels;
                const auto* want = expected + i * channels;
                // Alpha is checked on every pixel before deciding whether its colour counts.
                if (alpha) {
                    ASSERT_EQ(got[3], want[3]) << "pixel " << i;
                }
                // A fully transparent pixel may lose its colour, as the encoder allows.
                if (alpha && want[3] == 0)
                    continue;
                ASSERT_TRUE(std::equal(got, got + 3, want)) << "pixel " << i;
            }
            // libwebp's own decoder reads the file alike.
            EXPECT_EQ(libwebpDecode(result.file, alpha), pixels);
        }
    }
}

TEST(WebPWriterRoundTrip, LosslessGreyAndGreyAlphaComeBackExactly) {
    WebPPlugin webp;
    for (const auto [w, h] : kSizes) {
        for (const bool alpha : {false, true}) {
            SCOPED_TRACE(fmt::format("{}x{} alpha {}", w, h, alpha));
            // One or two samples go in; three or four come back per pixel, each colour sample
            // equal to the grey value, e.g. grey and alpha give 2 in and 4 out.
            const std::uint32_t channels = alpha ? 2 : 1;
            const auto image = makeNoise(w, h, channels, ImageInterpretation::GRAYSCALE, alpha);
            const auto pixels = readAll(*encode(webp, image).decoded);
            const std::uint32_t outChannels = alpha ? 4 : 3;
            ASSERT_EQ(pixels.size(), w * h * outChannels);
            const auto* expected = samplesOf(*image);
            for (std::uint64_t i = 0; i < w * h; ++i) {
                const auto* got = pixels.data() + i * outChannels;
                const std::uint8_t grey = expected[i * channels];
                if (alpha) {
                    ASSERT_EQ(got[3], expected[i * channels + 1]) << "pixel " << i;
                }
                // Skipping on the decoded alpha is the same as skipping on the source alpha, which
                // the line above has just proven equal.
                if (alpha && got[3] == 0)
                    continue;
                ASSERT_EQ(got[0], grey) << "pixel " << i;
                ASSERT_EQ(got[1], grey) << "pixel " << i;
                ASSERT_EQ(got[2], grey) << "pixel " << i;
            }
        }
    }
}

TEST(WebPWriterRoundTrip, ChannelsFollowTheElementCountNotTheAlphaFlag) {
    WebPPlugin webp;
    struct Case {
        std::uint32_t channels;
        ImageInterpretation interpretation;
        bool alphaFlag;
        bool alphaComesBack;
    } cases[] = {
        {4, ImageInterpretation::RGB, false, false},        // fourth sample ignored, opaque
        {3, ImageInterpretation::RGB, true, false},         // no fourth sample: opaque
        {2, ImageInterpretation::GRAYSCALE, false, false},  // channel 1 ignored
        {2, ImageInterpretation::UNKNOWN, true, true},      // grey and alpha
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(fmt::format("{} channels alpha {}", c.channels, c.alphaFlag));
        const auto image = makeNoise(7, 5, c.channels, c.interpretation, c.alphaFlag);
        const auto decoded = encode(webp, image).decoded;
        const auto pixels = readAll(*decoded);
        // Four elements come back exactly when alpha survives, which is what the case expects.
        const std::uint32_t out = decoded->dataType().elementCount();
        EXPECT_EQ(out == 4, c.alphaComesBack);
        // With fewer than three samples the source is read as grey: colour k is compared with
        // sample 0 and alpha with sample 1; otherwise colour k with sample k and alpha with sample
        // 3.
        const bool grey = c.channels < 3;
        // 35 is the 7 × 5 pixels of every case.
        for (std::uint64_t i = 0; i < 35; ++i) {
            const auto* want = samplesOf(*image) + i * c.channels;
            const auto* got = pixels.data() + i * out;
            if (c.alphaComesBack) {
                ASSERT_EQ(got[3], want[grey ? 1 : 3]);
                if (got[3] == 0)
                    continue;
            }
            for (int k = 0; k < 3; ++k)
                ASSERT_EQ(got[k], want[grey ? 0 : k]) << "pixel " << i;
        }
    }
}

TEST(WebPWriterRoundTrip, AThreeAxisImageWithChannelAxisIsAssembled) {
    WebPPlugin webp;
    const tessik::DataType one(tessik::DataTypeId::UINT8);
    auto planes = tessik::ImageViewFactory::allocate({4, 2, 3}, one);
    auto* bytes = static_cast<std::uint8_t*>(planes->buffer());
    // Three planes of 8 bytes each, so plane c holds 10 × (i + 8c) at pixel i; the largest value,
    // 230, fits in a byte.
    for (int i = 0; i < 24; ++i)
        bytes[i] = static_cast<std::uint8_t>(10 * i);
    auto properties = tessik::ImageProperties::fromDataType(one);
    properties->imageInfo().setInterpretation(ImageInterpretation::RGB);
    // Marks the third axis as channels, which the writer must gather into each pixel.
    properties->imageInfo().setAxesInterpretation(tessik::ImageTypeId::IMAGE_CHANNELS);
    planes->setProperties(properties);
    const auto pixels = readAll(*encode(webp, planes).decoded);
    // 24 is 8 pixels × 3 samples: the planes came back as one 4 × 2 RGB image, with pixel 1 as 10,
    // 90, 170.
    ASSERT_EQ(pixels.size(), 24u);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(pixels[3 * i], 10 * i);
        EXPECT_EQ(pixels[3 * i + 1], 10 * (i + 8));
        EXPECT_EQ(pixels[3 * i + 2], 10 * (i + 16));
    }
}

// A 4 × 2 image of 3 channel planes at each of `depth` depths: sample (x, y, c, d) is
// 10 × (x + 4y) + 80c + 5d.
std::shared_ptr<tessik::ImageView> channelPlanesInDepth(std::uint64_t depth,
                                                        ImageInterpretation interpretation) {
    const tessik::DataType one(tessik::DataTypeId::UINT8);
    auto planes = tessik::ImageViewFactory::allocate({4, 2, 3, depth}, one);
    auto* bytes = static_cast<std::uint8_t*>(planes->buffer());
    for (std::uint64_t i = 0; i < 24 * depth; ++i)
        bytes[i] = static_cast<std::uint8_t>(10 * (i % 8) + 80 * (i / 8 % 3) + 5 * (i / 24));
    auto properties = tessik::ImageProperties::fromDataType(one);
    properties->imageInfo().setInterpretation(interpretation);
    properties->imageInfo().setAxesInterpretation(
        tessik::ImageType({tessik::ImageDimension::WIDTH, tessik::ImageDimension::HEIGHT,
                           tessik::ImageDimension::CHANNEL, tessik::ImageDimension::DEPTH}));
    planes->setProperties(properties);
    return planes;
}

// After its channel axis is assembled the image still has three axes: the encoder reads the
// first two, at depth 0. An empty depth axis leaves no pixels to encode.
TEST(WebPWriterRoundTrip, AFourAxisImageGivesItsFirstPlane) {
    WebPPlugin webp;
    const auto pixels =
        readAll(*encode(webp, channelPlanesInDepth(2, ImageInterpretation::RGB)).decoded);
    ASSERT_EQ(pixels.size(), 24u);
    // The expected values have no 5 × d term, so only depth 0 reached the file.
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(pixels[3 * i], 10 * i);
        EXPECT_EQ(pixels[3 * i + 1], 10 * i + 80);
        EXPECT_EQ(pixels[3 * i + 2], 10 * i + 160);
    }
    // YUV goes through a lossy colour conversion, so samples are not compared with fixed values;
    // the decoded pixels must instead match those of a three-axis image holding depth 0's samples.
    const auto yuv = channelPlanesInDepth(2, ImageInterpretation::YUV);
    const auto firstPlane =
        makeImage(4, 2, 3, ImageInterpretation::YUV, false,
                  [](std::uint32_t c, std::uint64_t x, std::uint64_t y) {
                      return static_cast<std::uint8_t>(10 * (x + 4 * y) + 80 * c);
                  });
    EXPECT_EQ(readAll(*encode(webp, yuv).decoded), readAll(*encode(webp, firstPlane).decoded));

    // With depth 0 there are no pixels at all; writeInit accepts the image and the failure comes
    // from encoding in writeData.
    for (const auto interpretation : {ImageInterpretation::RGB, ImageInterpretation::YUV}) {
        auto writer = webp.library->writer->createWriter(
            channelPlanesInDepth(0, interpretation), std::make_shared<tessik::MemoryStreamAccess>(),
            "WEBP", velmar::OptionMap());
        writer->writeInit();
        EXPECT_THROW_EXACT(writer->writeData(), tessik::Error,
                           "Error occured during encoding: 'picture has invalid width/height'");
    }
}

// Limited-range BT.601, as the encoder reads YUV samples.
std::array<double, 3> yuvToRgb(double y, double u, double v) {
    // c stretches luma from the limited range starting at 16: y = 16 with u = v = 128 gives black,
    // and y = 235 gives 1.164 × 219 ≈ 254.9.
    const double c = 1.164 * (y - 16);
    return {c + 1.596 * (v - 128), c - 0.813 * (v - 128) - 0.391 * (u - 128),
            c + 2.018 * (u - 128)};
}

TEST(WebPWriterRoundTrip, YuvComesBackWithinLossyErrorAtEverySize) {
    WebPPlugin webp;
    // Odd sizes leave a cut-off 2 × 2 chroma block at the right or bottom edge, and 1 × 1 is a
    // single partial block.
    for (const auto [w, h] : {Size{5, 3}, Size{1, 1}, Size{64, 48}, Size{33, 17}}) {
        for (const bool lossless : {true, false}) {
            SCOPED_TRACE(fmt::format("{}x{} lossless {}", w, h, lossless));
            // Smooth luma, chroma constant over each 2 x 2 block.
            const auto image =
                makeImage(w, h, 3, ImageInterpretation::YUV, false,
                          [](std::uint32_t c, std::uint64_t x, std::uint64_t y) {
                              if (c == 0)
                                  return std::uint8_t(60 + 2 * x + 3 * y);
                              // Chroma is constant over each 2 × 2 block, so halving the chroma
                              // resolution loses nothing to averaging it.
                              return std::uint8_t(c == 1 ? 110 + 4 * (x / 2) : 150 - 3 * (y / 2));
                          });
            velmar::OptionMap options;
            options.set("lossless", lossless).set("quality", 95.0);
            const auto pixels = readAll(*encode(webp, image, options).decoded);
            double total = 0, worst = 0;
            for (std::uint64_t i = 0; i < w * h; ++i) {
                const auto* s = samplesOf(*image) + i * 3;
                const auto rgb = yuvToRgb(s[0], s[1], s[2]);
                for (int k = 0; k < 3; ++k) {
                    // The reference is clamped because the formula can leave 0 to 255, which the
                    // decoded bytes cannot.
                    const double error =
                        std::abs(std::clamp(rgb[k], 0.0, 255.0) - pixels[i * 3 + k]);
                    total += error;
                    worst = std::max(worst, error);
                }
            }
            // Mean error per sample below 4 and worst below 24; the same bounds hold with lossless
            // set, since the reference is the RGB computed here, not the YUV samples.
            EXPECT_LT(total / double(w * h * 3), 4.0);
            EXPECT_LT(worst, 24.0);
        }
    }
}

// libwebp's own encoder handed planes made with the data model's factories: luma and alpha
// as channels, chroma as channels sub-sampled by two.
std::vector<std::uint8_t> libwebpEncodeYuvPlanes(const std::shared_ptr<tessik::ImageView>& yuv,
                                                 bool alpha, bool lossless) {
    using Factory = tessik::ImageViewFactory;
    // Each plane is one channel, optionally halved in both axes, copied into memory; the strides
    // set below assume each copy is packed row after row.
    const auto plane = [&](std::uint32_t channel, bool subSampled) {
        auto view = Factory::extractChannel(yuv, channel);
        return Factory::copyInMemory(subSampled ? Factory::subSample(view, 2) : view);
    };
    const auto y = plane(0, false), u = plane(1, true), v = plane(2, true);
    // a stays null without alpha and is read only under the same condition.
    const auto a = alpha ? plane(3, false) : nullptr;
    WebPConfig config;
    // Preset quality 60 and method 3 must match what the writer does when only "lossless" is set,
    // since the test compares the two files byte for byte.
    EXPECT_TRUE(WebPConfigPreset(&config, WEBP_PRESET_DEFAULT, 60));
    config.lossless = lossless ? 1 : 0;
    config.method = 3;
    config.alpha_quality = 100;
    WebPPicture picture;
    EXPECT_TRUE(WebPPictureInit(&picture));
    picture.width = static_cast<int>(yuv->shape()[0]);
    picture.height = static_cast<int>(yuv->shape()[1]);
    picture.colorspace = alpha ? WEBP_YUV420A : WEBP_YUV420;
    picture.y = static_cast<std::uint8_t*>(y->buffer());
    picture.u = static_cast<std::uint8_t*>(u->buffer());
    picture.v = static_cast<std::uint8_t*>(v->buffer());
    picture.y_stride = picture.width;
    // Taken from the halved plane's own width rather than computed from the picture width, so odd
    // widths follow whatever rounding subSample uses.
    picture.uv_stride = static_cast<int>(u->shape()[0]);
    if (alpha) {
        picture.a = static_cast<std::uint8_t*>(a->buffer());
        picture.a_stride = picture.width;
    }
    const auto bytes = encodeInMemory(config, picture);
    EXPECT_TRUE(bytes.has_value());
    // On a failed encode the expectation above reports it and an empty file is returned, so the
    // comparison fails instead of throwing.
    return bytes.value_or(Bytes{});
}

TEST(WebPWriterRoundTrip, YuvPlanesAreTheChannelsWithChromaSubSampledByTwo) {
    WebPPlugin webp;
    for (const auto [w, h] :
         {Size{1, 1}, Size{5, 3}, Size{13, 1}, Size{1, 13}, Size{33, 37}, Size{64, 48}}) {
        for (const bool alpha : {false, true}) {
            for (const bool lossless : {true, false}) {
                SCOPED_TRACE(fmt::format("{}x{} alpha {} lossless {}", w, h, alpha, lossless));
                const auto image = makeNoise(w, h, alpha ? 4 : 3, ImageInterpretation::YUV, alpha);
                velmar::OptionMap options;
                options.set("lossless", lossless);
                EXPECT_EQ(encode(webp, image, options).file,
                          libwebpEncodeYuvPlanes(image, alpha, lossless));
            }
        }
    }
}

TEST(WebPWriterRoundTrip, LowerQualityGivesASmallerLossyFile) {
    WebPPlugin webp;
    // Encoded straight from the reader.
    const auto picture = webp.open(madeWebPFile("made-lossy-128x128.webp"));
    std::vector<std::size_t> sizes;
    for (double quality : {30.0, 90.0}) {
        velmar::OptionMap options;
        options.set("lossless", false).set("quality", quality);
        sizes.push_back(encode(webp, picture, options).file.size());
    }
    // Only the order of the two sizes is checked, not their values.
    EXPECT_LT(sizes[0], sizes[1]);
}

// libwebp's own encoder, handed the same packed picture and configuration.
std::vector<std::uint8_t> libwebpEncode(const tessik::ImageView& rgba, bool lossless, float quality,
                                        int method) {
    WebPConfig config;
    EXPECT_TRUE(WebPConfigPreset(&config, WEBP_PRESET_DEFAULT, 60));
    config.lossless = lossless ? 1 : 0;
    config.quality = quality;
    config.method = method;
    // alpha_compression 1 and alpha_quality 100 must match what the writer sets, since only
    // lossless, quality and method vary between cases.
    config.alpha_compression = 1;
    config.alpha_quality = 100;
    WebPPicture picture;
    EXPECT_TRUE(WebPPictureInit(&picture));
    picture.width = static_cast<int>(rgba.shape()[0]);
    picture.height = static_cast<int>(rgba.shape()[1]);
    // use_argb keeps the picture as ARGB; the import reads rows of width × 4 bytes from the packed
    // samples.
    picture.use_argb = 1;
    EXPECT_TRUE(WebPPictureImportRGBA(&picture, samplesOf(rgba), picture.width * 4));
    const auto bytes = encodeInMemory(config, picture);
    EXPECT_TRUE(bytes.has_value());
    return bytes.value_or(Bytes{});
}

TEST(WebPWriterRoundTrip, OutputEqualsLibwebpsOwnEncodeOfTheSamePicture) {
    WebPPlugin webp;
    // Odd dimensions and noisy alpha; each case sets all three options on the writer.
    const auto image = makeNoise(97, 61, 4, ImageInterpretation::RGB, true);
    struct Case {
        bool lossless;
        double quality;
        int method;
    } cases[] = {{true, 60, 3}, {false, 75, 4}, {false, 30, 0}};
    for (const auto& c : cases) {
        velmar::OptionMap options;
        options.set("lossless", c.lossless).set("quality", c.quality).set("method", c.method);
        EXPECT_EQ(encode(webp, image, options).file,
                  libwebpEncode(*image, c.lossless, static_cast<float>(c.quality), c.method))
            << "lossless " << c.lossless << " quality " << c.quality;
    }
}

// Lossy coding reads planes that the writer makes strip by strip; the file is the one
// libwebp makes of the whole packed picture (grey samples repeated, alpha from the sample
// after the colour ones when the image says it has alpha), whatever the layout, size, or
// the rows where transparency begins.
TEST(WebPWriterRoundTrip, LossyFilesAreLibwebpsEncodeOfThePackedPictureForEveryLayout) {
    WebPPlugin webp;
    struct Layout {
        std::uint32_t elements;
        ImageInterpretation interpretation;
    };
    const Layout layouts[] = {
        {1, ImageInterpretation::GRAYSCALE}, {2, ImageInterpretation::UNKNOWN},
        {3, ImageInterpretation::RGB},       {4, ImageInterpretation::RGB},
        {3, ImageInterpretation::GRAYSCALE}, {4, ImageInterpretation::GRAYSCALE}};
    velmar::OptionMap lossy;
    lossy.set("lossless", false);
    const auto expectLibwebpsFile = [&](const std::shared_ptr<tessik::ImageView>& image) {
        // The packed RGBA is wrapped as one UINT8X4 view of the image's shape so libwebpEncode can
        // import it as a whole picture.
        auto rgba = losslessRgba(*image);
        const auto packed = tessik::ImageViewFactory::fromBuffer(
            image->shape(), tessik::DataType(tessik::DataTypeId::UINT8X4), rgba.data(),
            rgba.size());
        // Quality 60 and method 3 stand for what the writer uses when "lossless" is the only
        // option set.
        EXPECT_EQ(encode(webp, image, lossy).file, libwebpEncode(*packed, false, 60, 3));
    };
    for (const auto& layout : layouts) {
        for (const bool alpha : {false, true}) {
            // A grey image that says it has alpha but has no alpha sample is refused (see
            // WebPWriterMissingAlphaChannelTest).
            if (alpha && layout.elements == 1)
                continue;
            for (const auto [w, h] :
                 {Size{1, 1}, Size{5, 3}, Size{13, 1}, Size{1, 13}, Size{33, 37}}) {
                SCOPED_TRACE(fmt::format("{} elements, interpretation {}, alpha {}, {}x{}",
                                         layout.elements, int(layout.interpretation), alpha, w, h));
                expectLibwebpsFile(makeNoise(w, h, layout.elements, layout.interpretation, alpha));
            }
        }
    }
    // Opaque down to a row in the third strip, then transparent; and opaque throughout.
    for (const std::uint64_t opaqueRows : {std::uint64_t{37}, std::uint64_t{80}}) {
        SCOPED_TRACE(fmt::format("opaque rows {}", opaqueRows));
        expectLibwebpsFile(makeImage(40, 80, 4, ImageInterpretation::RGB, true,
                                     [&](std::uint32_t c, std::uint64_t x, std::uint64_t y) {
                                         if (c == 3)
                                             return std::uint8_t(y < opaqueRows ? 255 : 7 * x);
                                         // Colour comes from sampleAt, indexed as if the image
                                         // were packed RGBA.
                                         return sampleAt((y * 40 + x) * 4 + c);
                                     }));
    }
}

}  // namespace
