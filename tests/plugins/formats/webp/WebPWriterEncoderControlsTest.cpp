// The WebP writer's namespaced encoder keys ("webp.preset", "webp.near_lossless", ...): each
// gives the file libwebp gives with its configuration field set the same way, fed the
// pictures as libwebp's cwebp feeds them; values out of range are refused at creation with
// the key named; setOption knows none of them. "webp.ignore_alpha" writes the picture opaque.
#include <gtest/gtest.h>

#include <functional>

#include "ExpectThrow.h"
#include "TestImages.h"
#include "WebPFixtures.h"
#include "WebPTestSupport.h"
#include "tessik/Error.h"
#include "tessik/MemoryStreamAccess.h"
#include "tessik/StreamAccessFactory.h"
#include "tessik/VariantDataValue.h"

using namespace velmar::test;

namespace {

// Shared by samples, picture and libwebpFile, so the writer and libwebp see the same size and row
// strides: kWidth * 4 bytes with alpha, kWidth * 3 without.
constexpr int kWidth = 67;
constexpr int kHeight = 45;

// The writer's configuration without keys: the preset at quality 60, lossless, method 3.
WebPConfig writerBase(WebPPreset preset = WEBP_PRESET_DEFAULT) {
    // WebPConfigPreset resets every field for the preset at quality 60. lossless and method are
    // set after it, since the preset would overwrite them.
    WebPConfig config;
    EXPECT_TRUE(WebPConfigPreset(&config, preset, 60));
    config.lossless = 1;
    config.method = 3;
    return config;
}

// The picture as samples: RGBA with varied alpha, or its RGB part.
Bytes samples(bool alpha) {
    // The RGBA pattern with varied alpha. The RGB picture is derived from the same bytes, so both
    // pictures share their colour.
    const Bytes rgba = rgbaPattern(kWidth, kHeight, true);
    if (alpha)
        return rgba;
    Bytes rgb;
    // This steps through 4 bytes per pixel and keeps the first 3. 67 x 45 = 3015 pixels give 12060
    // RGBA bytes and 9045 RGB bytes. The casts give the signed offsets iterator arithmetic takes.
    for (std::size_t i = 0; i < rgba.size(); i += 4)
        rgb.insert(rgb.end(), rgba.begin() + static_cast<long>(i),
                   rgba.begin() + static_cast<long>(i) + 3);
    return rgb;
}

std::shared_ptr<tessik::ImageView> picture(bool alpha) {
    const Bytes bytes = samples(alpha);
    // Sample c of pixel (x, y) sits at (y * kWidth + x) * elements + c. For example, x 2, y 1, c 0
    // with alpha gives (67 + 2) * 4 = 276.
    const std::uint32_t elements = alpha ? 4 : 3;
    return makeImage(kWidth, kHeight, elements, tessik::ImageInterpretation::RGB, alpha,
                     [&](std::uint32_t c, std::uint64_t x, std::uint64_t y) {
                         return bytes[(y * kWidth + x) * elements + c];
                     });
}

// libwebp's file of the picture with `config`: packed pixels where libwebp converts them
// itself (lossless, sharp YUV, preprocessing), luma and chroma made at import otherwise.
Bytes libwebpFile(const WebPConfig& config, bool alpha) {
    WebPPicture p;
    EXPECT_TRUE(WebPPictureInit(&p));
    p.width = kWidth;
    p.height = kHeight;
    // With use_argb set, the import keeps packed pixels and libwebp converts them during the
    // encode. Otherwise the import converts to luma and chroma itself. Which path is taken changes
    // the bytes, so the writer has to choose the same one for each config.
    p.use_argb = config.lossless || config.use_sharp_yuv || config.preprocessing > 0;
    const Bytes bytes = samples(alpha);
    EXPECT_TRUE(alpha ? WebPPictureImportRGBA(&p, bytes.data(), kWidth * 4)
                      : WebPPictureImportRGB(&p, bytes.data(), kWidth * 3));
    // The writer's file is compared against this encode, so both must start from identical samples
    // and settings.
    const auto file = encodeInMemory(config, p);
    EXPECT_TRUE(file.has_value());
    // On failure the expected file is empty, so the comparison fails instead of reading an absent
    // value.
    return file.value_or(Bytes{});
}

Bytes written(const WebPPlugin& webp, const std::shared_ptr<tessik::ImageView>& image,
              const velmar::OptionMap& options) {
    auto stream = std::make_shared<tessik::MemoryStreamAccess>();
    webp.library->writer->createWriter(image, stream, "WEBP", options)->write();
    return stream->bytes();
}

// One table row: the writer's options, the libwebp preset for writerBase, and the edits that bring
// the libwebp config to the same settings.
struct Case {
    const char* name;
    velmar::OptionMap options;
    WebPPreset preset;
    std::function<void(WebPConfig&)> configure;
};

std::vector<Case> cases() {
    using M = velmar::OptionMap;
    // writerBase is lossless, so each case that turns lossless off here sets c.lossless = 0 in its
    // lambda as well.
    const auto lossy = [] { return M().set("lossless", false); };
    // The rows map each key to its libwebp field. The comma operator chains the assignments inside
    // one statement. String keys map to enum values: "graph" to WEBP_HINT_GRAPH, "best" to
    // alpha_filtering 2. "webp.threads" true maps to thread_level 1. In the last row,
    // WebPConfigLosslessPreset(9) sets quality and method itself, so the writer must apply the
    // lossless preset over quality 10 and method 1.
    return {
        {"near-lossless", M().set("webp.near_lossless", 40), WEBP_PRESET_DEFAULT,
         [](WebPConfig& c) { c.near_lossless = 40; }},
        {"sharp YUV", lossy().set("webp.sharp_yuv", true), WEBP_PRESET_DEFAULT,
         [](WebPConfig& c) { c.lossless = 0, c.use_sharp_yuv = 1; }},
        {"target size", lossy().set("webp.target_size", 1500), WEBP_PRESET_DEFAULT,
         [](WebPConfig& c) { c.lossless = 0, c.target_size = 1500; }},
        {"target PSNR in passes", lossy().set("webp.target_psnr", 33.5).set("webp.pass", 4),
         WEBP_PRESET_DEFAULT,
         [](WebPConfig& c) { c.lossless = 0, c.target_PSNR = 33.5f, c.pass = 4; }},
        {"quality range", lossy().set("webp.qmin", 20).set("webp.qmax", 45), WEBP_PRESET_DEFAULT,
         [](WebPConfig& c) { c.lossless = 0, c.qmin = 20, c.qmax = 45; }},
        {"filter",
         lossy()
             .set("webp.autofilter", true)
             .set("webp.filter_strength", 15)
             .set("webp.filter_sharpness", 5)
             .set("webp.strong_filter", false),
         WEBP_PRESET_DEFAULT,
         [](WebPConfig& c) {
             // webp.strong_filter false corresponds to filter_type 0, set on the next line.
             c.lossless = 0, c.autofilter = 1, c.filter_strength = 15, c.filter_sharpness = 5;
             c.filter_type = 0;
         }},
        {"segments",
         lossy()
             .set("webp.sns_strength", 10)
             .set("webp.segments", 2)
             .set("webp.partition_limit", 30),
         WEBP_PRESET_DEFAULT,
         [](WebPConfig& c) {
             c.lossless = 0, c.sns_strength = 10, c.segments = 2, c.partition_limit = 30;
         }},
        {"hint", M().set("webp.image_hint", "graph"), WEBP_PRESET_DEFAULT,
         [](WebPConfig& c) { c.image_hint = WEBP_HINT_GRAPH; }},
        {"alpha filter", lossy().set("webp.alpha_filtering", "best").set("alpha_quality", 50),
         WEBP_PRESET_DEFAULT,
         [](WebPConfig& c) { c.lossless = 0, c.alpha_filtering = 2, c.alpha_quality = 50; }},
        {"preprocessing", lossy().set("webp.preprocessing", 3), WEBP_PRESET_DEFAULT,
         [](WebPConfig& c) { c.lossless = 0, c.preprocessing = 3; }},
        {"JPEG-like size", lossy().set("webp.emulate_jpeg_size", true), WEBP_PRESET_DEFAULT,
         [](WebPConfig& c) { c.lossless = 0, c.emulate_jpeg_size = 1; }},
        {"low memory", lossy().set("webp.low_memory", true), WEBP_PRESET_DEFAULT,
         [](WebPConfig& c) { c.lossless = 0, c.low_memory = 1; }},
        {"exact", M().set("webp.exact", true), WEBP_PRESET_DEFAULT,
         [](WebPConfig& c) { c.exact = 1; }},
        {"threads", lossy().set("webp.threads", true), WEBP_PRESET_DEFAULT,
         [](WebPConfig& c) { c.lossless = 0, c.thread_level = 1; }},
        {"photo preset, dithered", lossy().set("webp.preset", "photo"), WEBP_PRESET_PHOTO,
         [](WebPConfig& c) { c.lossless = 0; }},
        {"text preset at quality 80", lossy().set("webp.preset", "text").set("quality", 80.0),
         WEBP_PRESET_TEXT, [](WebPConfig& c) { c.lossless = 0, c.quality = 80; }},
        {"a key over the preset", lossy().set("webp.preset", "icon").set("webp.sns_strength", 70),
         WEBP_PRESET_ICON, [](WebPConfig& c) { c.lossless = 0, c.sns_strength = 70; }},
        {"lossless preset over quality and method",
         lossy().set("webp.lossless_preset", 9).set("quality", 10.0).set("method", 1),
         WEBP_PRESET_DEFAULT, [](WebPConfig& c) { WebPConfigLosslessPreset(&c, 9); }},
    };
}

// 18 cases, each with and without alpha, give 36 byte-for-byte comparisons.
TEST(WebPWriterEncoderControls, EachKeyGivesTheFileLibwebpGivesWithItsField) {
    WebPPlugin webp;
    for (const bool alpha : {false, true}) {
        for (const auto& c : cases()) {
            SCOPED_TRACE(std::string(c.name) + (alpha ? ", with alpha" : ""));
            WebPConfig config = writerBase(c.preset);
            c.configure(config);
            // This stops on a table row libwebp itself rejects, rather than comparing against a
            // failed encode.
            ASSERT_TRUE(WebPValidateConfig(&config));
            EXPECT_EQ(written(webp, picture(alpha), c.options), libwebpFile(config, alpha));
        }
    }
}

TEST(WebPWriterEncoderControls, KeysChangeTheFile) {
    // What the table above cannot show by itself: the keys reach the encoder.
    WebPPlugin webp;
    const auto lossy = velmar::OptionMap().set("lossless", false);
    // The reference lossy file with no encoder keys. Each key below set to 1 must change it.
    const Bytes plain = written(webp, picture(true), lossy);
    for (const auto& key : {"webp.sns_strength", "webp.filter_strength", "webp.segments"}) {
        SCOPED_TRACE(key);
        auto options = lossy;
        options.set(key, 1);
        EXPECT_NE(written(webp, picture(true), options), plain);
    }
    // Setting near_lossless to 0 must differ from leaving the key out. This shows the writer
    // passes 0 on and does not treat it as absent.
    EXPECT_NE(written(webp, picture(true), velmar::OptionMap().set("webp.near_lossless", 0)),
              written(webp, picture(true), velmar::OptionMap()));
}

TEST(WebPWriterEncoderControls, ValuesOutOfRangeAreRefusedNamingTheKey) {
    WebPPlugin webp;
    using M = velmar::OptionMap;
    // Each row pairs bad options with the exact refusal text. The qmin/qmax row is refused only
    // because of how the two values relate, not because either one is out of range.
    const struct {
        M options;
        const char* message;
    } bad[] = {
        {M().set("webp.segments", 5), "webp.segments should be between 1 and 4"},
        {M().set("webp.near_lossless", -1), "webp.near_lossless should be between 0 and 100"},
        {M().set("webp.filter_sharpness", 8), "webp.filter_sharpness should be between 0 and 7"},
        {M().set("webp.pass", 0), "webp.pass should be between 1 and 10"},
        {M().set("webp.target_psnr", -0.5), "webp.target_psnr should be at least 0"},
        {M().set("webp.target_size", -1), "webp.target_size should be between 0 and 2147483647"},
        {M().set("webp.preset", "photograph"),
         "webp.preset should be one of default, picture, photo, drawing, icon, text, not "
         "'photograph'"},
        {M().set("webp.image_hint", "drawing"),
         "webp.image_hint should be one of default, picture, photo, graph, not 'drawing'"},
        {M().set("webp.alpha_filtering", "good"),
         "webp.alpha_filtering should be one of none, fast, best, not 'good'"},
        {M().set("webp.qmin", 50).set("webp.qmax", 40),
         "webp.qmin (50) should not be above webp.qmax (40)"},
        {M().set("webp.lossless_preset", 10), "webp.lossless_preset should be between 0 and 9"},
    };
    // Each row is refused at createWriter, with the key named in the text.
    for (const auto& c : bad) {
        SCOPED_TRACE(c.message);
        EXPECT_THROW_EXACT(
            webp.library->writer->createWriter(
                picture(false), std::make_shared<tessik::MemoryStreamAccess>(), "WEBP", c.options),
            tessik::Error, c.message);
    }
    // A value of another kind is the option map's refusal.
    EXPECT_THROW(webp.library->writer->createWriter(picture(false),
                                                    std::make_shared<tessik::MemoryStreamAccess>(),
                                                    "WEBP", M().set("webp.sharp_yuv", "yes")),
                 tessik::Error);
}

TEST(WebPWriterEncoderControls, SetOptionKnowsOnlyItsFiveKeys) {
    WebPPlugin webp;
    auto writer = webp.library->writer->createWriter(picture(false),
                                                     std::make_shared<tessik::MemoryStreamAccess>(),
                                                     "WEBP", velmar::OptionMap());
    // Namespaced keys are accepted only at creation. setOption refuses them with its generic text.
    for (const char* key : {"webp.preset", "webp.segments", "webp.ignore_alpha"}) {
        EXPECT_THROW_EXACT(writer->setOption(key, tessik::VariantDataValue::create(1)),
                           tessik::Error, "Unknown option parameter. Impossible to set option");
    }
    // The writer still writes after the refused setOption calls.
    writer->write();
}

TEST(WebPWriterEncoderControls, IgnoreAlphaWritesTheColourOfThePictureOpaque) {
    WebPPlugin webp;
    for (const bool lossless : {true, false}) {
        SCOPED_TRACE(lossless ? "lossless" : "lossy");
        auto options = velmar::OptionMap().set("lossless", lossless);
        // The RGB picture as the opaque reference, written with the same lossless setting.
        const Bytes opaque = written(webp, picture(false), options);
        options.set("webp.ignore_alpha", true);
        // The RGBA picture with ignore_alpha gives the same file, so only alpha is dropped and the
        // colour is untouched.
        EXPECT_EQ(written(webp, picture(true), options), opaque);
        // And it is what libwebp makes of the colour alone.
        WebPConfig config = writerBase();
        config.lossless = lossless ? 1 : 0;
        EXPECT_EQ(opaque, libwebpFile(config, false));
    }
    // A grey picture with alpha loses its alpha the same way.
    const auto greyAlpha =
        makeImage(9, 7, 2, tessik::ImageInterpretation::GRAYSCALE, true,
                  [](std::uint32_t c, std::uint64_t x, std::uint64_t y) {
                      // The uint8_t cast wraps alpha past 255. For example, x 8, y 6 gives grey 8
                      // * 20 + 6 = 166 and alpha (8 + 6) * 30 = 420, stored as 164.
                      return static_cast<std::uint8_t>(c == 0 ? x * 20 + y : (x + y) * 30);
                  });
    // Channel 0 alone is the grey plane, the expected result of dropping alpha from a grey image.
    const auto greyOnly = tessik::ImageViewFactory::extractChannel(greyAlpha, 0);
    EXPECT_EQ(written(webp, greyAlpha, velmar::OptionMap().set("webp.ignore_alpha", true)),
              written(webp, greyOnly, velmar::OptionMap()));
}

}  // namespace
