// The fixtures the tests make with libwebp read back through the plugin as they were made,
// so that tests built on them stand without the conformance corpus.
#include <gtest/gtest.h>

#include "WebPFixtures.h"
#include "WebPTestSupport.h"
#include "tessik/StreamAccessFactory.h"

using namespace velmar::test;

namespace {

std::shared_ptr<tessik::ImageView> openBytes(const WebPPlugin& webp, const Bytes& file) {
    return webp.library->extractor->createExtractor(tessik::StreamAccessFactory::fromMemory(file),
                                                    "WEBP", velmar::OptionMap());
}

TEST(WebPFixtures, LosslessFixtureReadsBackAsItsPattern) {
    WebPPlugin webp;
    for (const bool alpha : {false, true}) {
        const auto view = openBytes(webp, makeWebP(13, 7, {.lossless = true, .alpha = alpha}));
        ASSERT_EQ(view->shape(), (tessik::VectorX{13, 7}));
        const Bytes rgba = rgbaPattern(13, 7, alpha);
        const Bytes got = readAll(*view);
        const std::size_t channels = alpha ? 4 : 3;
        ASSERT_EQ(got.size(), 13u * 7u * channels);
        for (std::size_t i = 0; i < 13 * 7; ++i) {
            for (std::size_t c = 0; c < channels; ++c)
                ASSERT_EQ(got[i * channels + c], rgba[i * 4 + c]) << i << "," << c;
        }
    }
}

TEST(WebPFixtures, LossyFixtureHasTheAskedShapeAndAlpha) {
    WebPPlugin webp;
    const auto view = openBytes(webp, makeWebP(31, 17, {.lossless = false, .alpha = true}));
    EXPECT_EQ(view->shape(), (tessik::VectorX{31, 17}));
    EXPECT_EQ(view->dataType().elementCount(), 4u);
}

TEST(WebPFixtures, MetadataChunksAreReportedInTheirOrder) {
    WebPPlugin webp;
    const auto view =
        openBytes(webp, withMetadata(makeWebP(8, 8), {.iccp = "icc", .exif = "", .xmp = "<x/>"}));
    std::vector<std::string> names;
    for (const auto& child : view->metadata()->children())
        names.push_back(child->name());
    EXPECT_EQ(names, (std::vector<std::string>{"ICCP", "XMP"}));
}

TEST(WebPFixtures, AnimationOpensWithItsCanvas) {
    WebPPlugin webp;
    const auto view = openBytes(webp, makeAnimatedWebP(20, 10, 3));
    EXPECT_EQ(view->shape(), (tessik::VectorX{20, 10}));
}

}  // namespace
