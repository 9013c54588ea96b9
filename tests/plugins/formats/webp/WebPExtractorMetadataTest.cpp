// Which of the ICCP, EXIF and XMP chunks a file holds, always in that order; and the same
// view from every kind of source.
#include <fmt/format.h>

#include "ExpectThrow.h"
#include "WebPSamples.h"
#include "WebPTestSupport.h"
#include "tessik/Error.h"
#include "tessik/StreamAccessFactory.h"

using namespace velmar::test;

namespace {

// Collects the names of the root's direct children. Each child is checked to carry no value and no
// children of its own, so presence is all the metadata reports.
std::vector<std::string> childNames(const tessik::ImageView& view) {
    std::vector<std::string> names;
    for (const auto& child : view.metadata()->children()) {
        names.push_back(child->name());
        EXPECT_EQ(child->value(), nullptr) << child->name();
        EXPECT_EQ(child->childCount(), 0u);
    }
    return names;
}

TEST(WebPMetadata, ReportsChunkPresenceInTheOrderIccpExifXmp) {
    TempDir dir;
    // One seven-byte payload file is used for every chunk webpmux sets.
    writeBytes(dir.file("payload"), {'p', 'a', 'y', 'l', 'o', 'a', 'd'});
    // `chunks` is the order in which webpmux sets the chunks; `children` is the expected report,
    // always ICCP, EXIF, XMP whatever that order.
    struct Case {
        std::vector<std::string> chunks;  // as webpmux names them, in the order they are set
        std::vector<std::string> children;
    } cases[] = {
        {{}, {}},
        {{"icc"}, {"ICCP"}},
        {{"exif"}, {"EXIF"}},
        {{"xmp"}, {"XMP"}},
        {{"xmp", "icc"}, {"ICCP", "XMP"}},
        {{"xmp", "exif"}, {"EXIF", "XMP"}},
        {{"xmp", "exif", "icc"}, {"ICCP", "EXIF", "XMP"}},
    };
    WebPPlugin webp;
    const std::string base = madeWebPFile("made-lossy-128x128.webp");
    for (const auto& c : cases) {
        std::string file = base;
        // Each run reads the previous output and writes m{i}.webp, which is then renamed to
        // current.webp for the next run. The first run reads base itself; with no chunks, base is
        // opened unchanged.
        for (std::size_t i = 0; i < c.chunks.size(); ++i) {
            const std::string out = dir.file(fmt::format("m{}.webp", i));
            ASSERT_TRUE(run(fmt::format("{} -set {} {} {} -o {}", VELMAR_WEBPMUX, c.chunks[i],
                                        dir.file("payload"), file, out)));
            std::filesystem::rename(out, dir.file("current.webp"));
            file = dir.file("current.webp");
        }
        auto view = webp.open(file);
        EXPECT_EQ(view->metadata()->name(), "root");
        EXPECT_EQ(view->metadata()->value(), nullptr);
        EXPECT_EQ(childNames(*view), c.children);
        // Adding metadata chunks must not change the pixels.
        EXPECT_EQ(readAll(*view), readAll(*webp.open(base)));
    }
}

TEST(WebPMetadata, AFileWithoutMetadataChunksHasAChildlessRoot) {
    WebPPlugin webp;
    // Every made file except those made with a metadata container, plus three corpus files when
    // the corpus is present.
    std::vector<std::string> files = madeWebPNames(
        [](const MadeWebP& made) { return made.container != MadeContainer::Metadata; });
    for (auto& name : files)
        name = madeWebPFile(name);
    if (hasCorpus()) {
        for (const char* name : {"test.webp", "lossless1.webp", "lossy_alpha1.webp"})
            files.push_back(corpusFile(name));
    }
    for (const auto& file : files) {
        auto view = webp.open(file);
        ASSERT_NE(view->metadata(), nullptr);
        EXPECT_EQ(view->metadata()->childCount(), 0u) << file;
    }
}

TEST(WebPExtractor, OpensAlikeByPathStreamAndRandomAccess) {
    WebPPlugin webp;
    const std::string path = madeWebPFile("made-lossy-alpha-64x48.webp");
    const velmar::OptionMap none;
    // Each view is paired with the origin kind it should report: 2 for the path, 0 for the stream
    // and for random access.
    const std::pair<std::shared_ptr<tessik::ImageView>, std::int32_t> views[] = {
        {webp.extractor().createExtractor(path, "WEBP", none), 2},
        {webp.extractor().createExtractor(tessik::StreamAccessFactory::openFileRead(path), "WEBP",
                                          none),
         0},
        {webp.extractor().createExtractor(tessik::RandomAccessFactory::fromMemory(readBytes(path)),
                                          "WEBP", none),
         0},
    };
    const auto reference = readAll(*views[0].first);
    for (const auto& [view, kind] : views) {
        EXPECT_EQ(view->shape(), views[0].first->shape());
        EXPECT_EQ(view->dataType(), views[0].first->dataType());
        EXPECT_EQ(view->capabilities(), tessik::ImageCapability::READ);
        EXPECT_EQ(view->properties()->imageInfo().hasAlpha(), true);
        EXPECT_EQ(childNames(*view), std::vector<std::string>{});
        EXPECT_EQ(readAll(*view), reference);
        const auto origin = view->viewOrigin();
        ASSERT_NE(origin, nullptr);
        // Extension 3 is the same object as viewOrigin(), and extension 4 is refused by name.
        EXPECT_EQ(view->extension(3), origin);
        EXPECT_EQ(origin->kind(), kind);
        EXPECT_EQ(origin->description(), "Tarsine Extractor");
        EXPECT_EQ(origin->parentCount(), 0u);
        EXPECT_THROW_EXACT(view->extension(4), tessik::Error, "Extension 4 not found");
        // shape() hands back the same object on every call, and properties() the same pointer.
        EXPECT_EQ(&view->shape(), &view->shape());
        EXPECT_EQ(view->properties(), view->properties());
    }
}

TEST(WebPExtractor, AnAnimatedFileOpensWithItsCanvasButDoesNotDecode) {
    TempDir dir;
    // Two frames that differ, so that img2webp keeps the animation; and the mux library's own
    // animations, lossless and lossy.
    writeBytes(dir.file("one.webp"), makeWebP(16, 16));
    // The grey pattern differs from makeWebP's picture, so the two frames are not alike.
    writeBytes(dir.file("two.webp"), encodeWebP(greyPattern(16, 16), 16, 16));
    ASSERT_TRUE(run(fmt::format("{} -lossless {} {} -o {}", VELMAR_IMG2WEBP, dir.file("one.webp"),
                                dir.file("two.webp"), dir.file("anim.webp"))));
    const std::pair<std::string, tessik::VectorX> animations[] = {
        {dir.file("anim.webp"), {16, 16}},
        {madeWebPFile("made-animated-lossless-20x10.webp"), {20, 10}},
        {madeWebPFile("made-animated-lossy-24x16.webp"), {24, 16}},
    };
    WebPPlugin webp;
    for (const auto& [file, canvas] : animations) {
        SCOPED_TRACE(file);
        auto view = webp.open(file);
        EXPECT_EQ(view->shape(), canvas);
        // The shape reports the canvas, yet a full-region read of an animated file fails with the
        // decoding error.
        std::vector<std::uint8_t> out(view->byteCount());
        EXPECT_THROW_EXACT(
            view->readRegion(tessik::RegionX::createFullRegion(view->shape()), out.data()),
            tessik::Error, "Error occured during WEBP decoding");
    }
}

}  // namespace
