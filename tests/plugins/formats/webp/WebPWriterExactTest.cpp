// The namespaced creation option "webp.exact": the colour of fully transparent pixels kept in
// lossless mode, and nothing else changed for a host that does not ask for it.
#include <gtest/gtest.h>

#include "ExpectThrow.h"
#include "TestImages.h"
#include "WebPTestSupport.h"
#include "tessik/Error.h"
#include "tessik/MemoryStreamAccess.h"
#include "tessik/StreamAccessFactory.h"
#include "tessik/VariantDataValue.h"

using namespace velmar::test;

namespace {

// 64 x 64 RGBA noise whose alpha alternates between 0 and 255 from pixel to pixel.
std::shared_ptr<tessik::ImageView> alternatingAlpha() {
    return makeImage(64, 64, 4, tessik::ImageInterpretation::RGB, true,
                     [](std::uint32_t c, std::uint64_t x, std::uint64_t y) {
                         if (c == 3)
                             return static_cast<std::uint8_t>((x + y) % 2 == 0 ? 0 : 255);
                         return sampleAt((y * 64 + x) * 4 + c);
                     });
}

// The pixels of `image` encoded losslessly with `options` and decoded by the plugin.
std::vector<std::uint8_t> roundTrip(const WebPPlugin& webp,
                                    const std::shared_ptr<tessik::ImageView>& image,
                                    const velmar::OptionMap& options) {
    auto stream = std::make_shared<tessik::MemoryStreamAccess>();
    webp.library->writer->createWriter(image, stream, "WEBP", options)->write();
    return readAll(*webp.extractor().createExtractor(
        tessik::StreamAccessFactory::fromMemory(stream->bytes()), "WEBP", velmar::OptionMap()));
}

int changedPixels(const std::vector<std::uint8_t>& got, const std::uint8_t* want) {
    int changed = 0;
    for (std::size_t i = 0; i < got.size(); i += 4)
        changed += std::equal(got.begin() + static_cast<long>(i),
                              got.begin() + static_cast<long>(i) + 4, want + i)
                       ? 0
                       : 1;
    return changed;
}

TEST(WebPWriterExact, KeepsTheColourUnderTransparentPixels) {
    WebPPlugin webp;
    const auto image = alternatingAlpha();
    const auto exact = roundTrip(webp, image, velmar::OptionMap().set("webp.exact", true));
    EXPECT_EQ(changedPixels(exact, samplesOf(*image)), 0);
}

TEST(WebPWriterExact, WithoutItTheEncoderMayChangeThatColour) {
    // What the option is for: the default, and an explicit false, let the encoder replace
    // the colour of the 2048 transparent pixels.
    WebPPlugin webp;
    const auto image = alternatingAlpha();
    for (const auto& options :
         {velmar::OptionMap(), velmar::OptionMap().set("webp.exact", false)}) {
        const auto pixels = roundTrip(webp, image, options);
        EXPECT_EQ(changedPixels(pixels, samplesOf(*image)), 2048);
        // Alpha and the visible pixels stay exact.
        for (std::size_t i = 0; i < pixels.size(); i += 4) {
            ASSERT_EQ(pixels[i + 3], samplesOf(*image)[i + 3]) << i;
            if (pixels[i + 3] == 255) {
                ASSERT_TRUE(std::equal(pixels.begin() + static_cast<long>(i),
                                       pixels.begin() + static_cast<long>(i) + 3,
                                       samplesOf(*image) + i))
                    << i;
            }
        }
    }
}

TEST(WebPWriterExact, IsNotASetOptionKey) {
    WebPPlugin webp;
    auto writer = webp.library->writer->createWriter(alternatingAlpha(),
                                                     std::make_shared<tessik::MemoryStreamAccess>(),
                                                     "WEBP", velmar::OptionMap());
    EXPECT_THROW_EXACT(writer->setOption("webp.exact", tessik::VariantDataValue::create(true)),
                       tessik::Error, "Unknown option parameter. Impossible to set option");
}

TEST(WebPWriterExact, AValueOfAnotherKindIsRefusedAtCreation) {
    WebPPlugin webp;
    EXPECT_THROW(webp.library->writer->createWriter(
                     alternatingAlpha(), std::make_shared<tessik::MemoryStreamAccess>(), "WEBP",
                     velmar::OptionMap().set("webp.exact", "yes")),
                 tessik::Error);
}

}  // namespace
