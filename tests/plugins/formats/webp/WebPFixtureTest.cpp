// The fixtures the tests make with libwebp read back through the plugin as they were made,
// so that tests built on them stand without the conformance corpus.
#include <gtest/gtest.h>
#include <webp/decode.h>
#include <algorithm>
#include <set>

#include "ProcessHelpers.h"
#include "RiffChunks.h"
#include "WebPFixtures.h"
#include "WebPSamples.h"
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

// Each made file is what its catalogue entry says, so that the tests over the catalogue
// cover each kind: size, coding, alpha, animation, chunks, and for the large ones more bytes
// than the reader's 1 MiB blocks. Between them, the lossy files with alpha hold it compressed
// and raw, filtered and not.
TEST(WebPFixtures, EachMadeFileIsTheKindItsEntrySays) {
    std::set<std::string> alphaCodings;
    for (const auto& entry : madeWebPCatalogue()) {
        SCOPED_TRACE(entry.name);
        const Bytes& file = madeWebPBytes(entry.name);
        WebPBitstreamFeatures features;
        ASSERT_EQ(WebPGetFeatures(file.data(), file.size(), &features), VP8_STATUS_OK);
        EXPECT_EQ(features.width, entry.width);
        EXPECT_EQ(features.height, entry.height);
        EXPECT_EQ(features.has_animation != 0, !entry.still());
        const auto chunks = riffChunks(file);
        const auto find = [&](const char* id) {
            return std::find_if(chunks.begin(), chunks.end(),
                                [&](const RiffChunk& chunk) { return chunk.fourcc == id; });
        };
        const auto has = [&](const char* id) { return find(id) != chunks.end(); };
        if (entry.still()) {
            EXPECT_EQ(features.format, entry.settings.lossless ? 2 : 1);
            EXPECT_EQ(features.has_alpha != 0, entry.settings.alpha);
        }
        if (entry.still() && !entry.settings.lossless && entry.settings.alpha) {
            ASSERT_TRUE(has("ALPH"));
            const std::uint8_t header = find("ALPH")->payload.at(0);
            const bool compressed = (header & 3) == 1, filtered = ((header >> 2) & 3) != 0;
            if (!entry.settings.alphaCompression) {
                EXPECT_FALSE(compressed);
            }
            if (entry.settings.alphaFilter == 0) {
                EXPECT_FALSE(filtered);
            }
            alphaCodings.insert(compressed ? "compressed" : "raw");
            alphaCodings.insert(filtered ? "filtered" : "unfiltered");
        }
        EXPECT_EQ(has("ICCP") && has("EXIF") && has("XMP "),
                  entry.container == MadeContainer::Metadata);
        EXPECT_EQ(has("UNKN") && has("ZZZZ"), entry.container == MadeContainer::UnknownChunks);
        EXPECT_EQ(file.size() > (1u << 20), entry.picture == MadePicture::Noise);
    }
    EXPECT_EQ(alphaCodings, (std::set<std::string>{"compressed", "raw", "filtered", "unfiltered"}));
}

// A child forked by a death test runs the destructors of static objects when it exits; the
// made files belong to the parent and stay for the tests after it.
TEST(WebPFixtures, MadeFilesOutliveAForkedChildThatExits) {
    const std::string file = madeWebPFile("made-lossy-31x13.webp");
    inFreshProcess([&] { EXPECT_EQ(madeWebPFile("made-lossy-31x13.webp"), file); });
    EXPECT_TRUE(std::filesystem::exists(file));
}

TEST(WebPFixtures, MadeFilesAreMadeOnceAndWrittenAsTheyWereMade) {
    const std::string name = "made-lossy-31x13.webp";
    EXPECT_EQ(&madeWebPBytes(name), &madeWebPBytes(name));
    EXPECT_EQ(readBytes(madeWebPFile(name)), madeWebPBytes(name));
    EXPECT_EQ(madeWebPFile(name), madeWebPFile(name));
    EXPECT_THROW(madeWebPBytes("made-none.webp"), std::invalid_argument);
}

}  // namespace
