// With "file.layout", the view offers what its file is made of: the top-level chunks with
// their payloads' offsets and declared sizes, the coding, the animation's loop count and
// frame durations, and whether the file holds all of its structure. (Every made and corpus
// file is also compared with a walk over the whole file in ContainerScanTest.)
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <webp/mux.h>

#include "ExpectThrow.h"
#include "PictureFixtures.h"
#include "WebPFixtures.h"
#include "WebPTestSupport.h"
#include "WholeFileLayout.h"
#include "tessik/Error.h"
#include "tessik/FileLayoutExtension.h"
#include "tessik/MetadataPayloads.h"
#include "tessik/StreamAccessFactory.h"
#include "velmar/OptionKeys.h"

using namespace velmar::test;

namespace {

std::shared_ptr<tessik::ImageView> open(const WebPPlugin& webp, const Bytes& file,
                                        bool payloads = false) {
    velmar::OptionMap options;
    options.set(velmar::keys::kFileLayout, true);
    if (payloads)
        options.set(velmar::keys::kMetadataPayloads, true);
    return webp.extractor().createExtractor(tessik::RandomAccessFactory::fromMemory(file), "WEBP",
                                            options);
}

tessik::FileLayout layoutOf(const WebPPlugin& webp, const Bytes& file) {
    const auto extension = std::dynamic_pointer_cast<tessik::FileLayoutExtension>(
        open(webp, file)->extension(tessik::kFileLayoutExtensionId));
    EXPECT_NE(extension, nullptr);
    return extension ? extension->layout() : tessik::FileLayout{};
}

std::string idsOf(const tessik::FileLayout& layout) {
    std::string ids;
    for (const auto& chunk : layout.chunks)
        ids += (ids.empty() ? "" : ",") + chunk.id;
    return ids;
}

const tessik::FileChunk* find(const tessik::FileLayout& layout, const std::string& id) {
    for (const auto& chunk : layout.chunks) {
        if (chunk.id == id)
            return &chunk;
    }
    return nullptr;
}

// An animation of still images as frames, assembled by the mux: 40 ms each, 3 loops.
Bytes animationOf(const std::vector<Bytes>& frames) {
    WebPMux* mux = WebPMuxNew();
    bool ok = true;
    for (const Bytes& frame : frames) {
        WebPMuxFrameInfo info{};
        info.bitstream = {frame.data(), frame.size()};
        info.duration = 40;
        info.id = WEBP_CHUNK_ANMF;
        info.dispose_method = WEBP_MUX_DISPOSE_NONE;
        info.blend_method = WEBP_MUX_NO_BLEND;
        ok = ok && WebPMuxPushFrame(mux, &info, 1) == WEBP_MUX_OK;
    }
    const WebPMuxAnimParams params = {0, 3};
    ok = ok && WebPMuxSetAnimationParams(mux, &params) == WEBP_MUX_OK;
    WebPData assembled = {nullptr, 0};
    ok = ok && WebPMuxAssemble(mux, &assembled) == WEBP_MUX_OK;
    WebPMuxDelete(mux);
    Bytes out(assembled.bytes, assembled.bytes + assembled.size);
    WebPDataClear(&assembled);
    EXPECT_TRUE(ok);
    return out;
}

// Two frames, the first lossy, the second lossless.
Bytes mixedAnimation() {
    return animationOf({makeWebP(8, 8, {.lossless = false}), makeWebP(8, 8)});
}

TEST(WebPFileLayout, SaysWhatEachKindOfFileHolds) {
    WebPPlugin webp;
    const struct {
        const char* what;
        Bytes file;
        std::string chunks;
        std::string coding;
        std::uint64_t frames;
    } cases[] = {
        {"lossless", makeWebP(5, 3), "VP8L", "lossless", 1},
        {"lossy", makeWebP(5, 3, {.lossless = false}), "VP8 ", "lossy", 1},
        {"lossy with alpha", makeWebP(5, 3, {.lossless = false, .alpha = true}), "VP8X,ALPH,VP8 ",
         "lossy+alpha", 1},
        {"metadata", withMetadata(makeWebP(5, 3), {iccProfile(), "ex", "xmp"}),
         "VP8X,ICCP,VP8L,EXIF,XMP ", "lossless", 1},
        {"animation", makeAnimatedWebP(6, 4, 3), "VP8X,ANIM,ANMF,ANMF,ANMF", "lossless", 3},
        {"mixed animation", mixedAnimation(), "VP8X,ANIM,ANMF,ANMF", "mixed", 2},
        {"lossy animation, alpha in one frame",
         animationOf({makeWebP(8, 8, {.lossless = false}),
                      makeWebP(8, 8, {.lossless = false, .alpha = true})}),
         "VP8X,ANIM,ANMF,ANMF", "lossy+alpha", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const tessik::FileLayout layout = layoutOf(webp, c.file);
        EXPECT_EQ(idsOf(layout), c.chunks);
        EXPECT_EQ(layout.coding, c.coding);
        EXPECT_EQ(layout.frameCount(), c.frames);
        EXPECT_EQ(layout.fileSize, c.file.size());
        EXPECT_EQ(layout.bitDepth, 8u);
        EXPECT_TRUE(layout.complete);
    }
}

TEST(WebPFileLayout, ChunkOffsetsAndSizesAreTheFilesOwn) {
    WebPPlugin webp;
    const std::string icc = iccProfile();
    const Bytes file = withMetadata(makeWebP(5, 3), {icc, "", "odd"});
    const tessik::FileLayout layout = layoutOf(webp, file);
    ASSERT_NE(find(layout, "ICCP"), nullptr);
    const tessik::FileChunk& iccp = *find(layout, "ICCP");
    EXPECT_EQ(iccp.size, icc.size());
    EXPECT_EQ(std::string(file.begin() + static_cast<long>(iccp.offset),
                          file.begin() + static_cast<long>(iccp.offset + iccp.size)),
              icc);
    // An odd payload is padded in the file; the chunk after it is still found.
    ASSERT_NE(find(layout, "XMP "), nullptr);
    EXPECT_EQ(find(layout, "XMP ")->size, 3u);
    EXPECT_EQ(find(layout, "EXIF"), nullptr);
    // Every chunk lies where its header says, one after the other.
    std::uint64_t at = 12;
    for (const auto& chunk : layout.chunks) {
        EXPECT_EQ(chunk.offset, at + 8) << chunk.id;
        at = chunk.offset + chunk.size + (chunk.size & 1);
    }
    EXPECT_EQ(at, file.size());
}

TEST(WebPFileLayout, AnimationsGiveLoopCountAndDurations) {
    WebPPlugin webp;
    const tessik::FileLayout mixed = layoutOf(webp, mixedAnimation());
    EXPECT_TRUE(mixed.animated);
    EXPECT_EQ(mixed.loopCount, 3u);
    EXPECT_EQ(mixed.frameDurations, (std::vector<std::uint32_t>{40, 40}));
    const tessik::FileLayout made = layoutOf(webp, makeAnimatedWebP(6, 4, 3, 70));
    EXPECT_EQ(made.loopCount, 0u);
    EXPECT_EQ(made.frameDurations, (std::vector<std::uint32_t>{70, 70, 70}));
    const tessik::FileLayout still = layoutOf(webp, makeWebP(6, 4));
    EXPECT_FALSE(still.animated);
    EXPECT_TRUE(still.frameDurations.empty());
}

TEST(WebPFileLayout, AFileCutShortListsWhatIsThereAndSaysSo) {
    WebPPlugin webp;
    const Bytes whole = withMetadata(makeWebP(40, 40), {"", "", "xmp"});  // VP8X, VP8L, XMP
    for (const std::size_t size : {std::size_t{60}, whole.size() - 14, whole.size() - 1}) {
        SCOPED_TRACE(size);
        const Bytes cut = truncated(whole, size);
        const tessik::FileLayout layout = layoutOf(webp, cut);
        EXPECT_FALSE(layout.complete);
        EXPECT_EQ(layout.fileSize, size);
        EXPECT_LE(layout.chunks.size(), 3u);
        EXPECT_EQ(idsOf(layout), idsOf(wholeFileLayout(cut)));
    }
    // A chunk that claims more than the file holds is listed with its claim; its block is not
    // reported (nor read). (The last byte is the padding of the 3-byte XMP payload: two go.)
    const Bytes cut = truncated(whole, whole.size() - 2);
    const auto view = open(webp, cut, true);
    const auto layout = std::dynamic_pointer_cast<tessik::FileLayoutExtension>(
                            view->extension(tessik::kFileLayoutExtensionId))
                            ->layout();
    ASSERT_NE(find(layout, "XMP "), nullptr);
    EXPECT_EQ(find(layout, "XMP ")->size, 3u);
    EXPECT_FALSE(layout.complete);
    EXPECT_EQ(view->metadata()->childCount(), 0u);
}

TEST(WebPFileLayout, AChunkThatClaimsNearlyFourGigabytesEndsTheListing) {
    WebPPlugin webp;
    Bytes file = makeWebP(4, 4);
    // A last chunk whose header claims nearly 4 GiB after the image (not more than the
    // demuxer takes: a larger claim is refused with "Error during parsing").
    const Bytes huge = {'J', 'U', 'N', 'K', 0x00, 0xFF, 0xFF, 0xFF};
    file.insert(file.end(), huge.begin(), huge.end());
    const std::uint32_t riff = 0xFFFFFFF0u;
    for (int i = 0; i < 4; ++i)
        file[4 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(riff >> (8 * i));
    const tessik::FileLayout layout = layoutOf(webp, file);
    EXPECT_EQ(idsOf(layout), "VP8L,JUNK");
    EXPECT_EQ(layout.chunks.back().size, 0xFFFFFF00u);
    EXPECT_FALSE(layout.complete);
}

TEST(WebPFileLayout, BytesAfterTheRiffSizeAreNoPartOfTheFile) {
    WebPPlugin webp;
    Bytes file = makeWebP(4, 4);
    const Bytes trailing = {'T', 'A', 'I', 'L', 2, 0, 0, 0, 1, 2};
    file.insert(file.end(), trailing.begin(), trailing.end());
    const tessik::FileLayout layout = layoutOf(webp, file);
    EXPECT_EQ(idsOf(layout), "VP8L");
    EXPECT_TRUE(layout.complete);
    EXPECT_EQ(layout.fileSize, file.size());
}

TEST(WebPFileLayout, IsOfferedOnlyWhenAsked) {
    WebPPlugin webp;
    const Bytes file = makeWebP(4, 4);
    velmar::OptionMap off;
    off.set(velmar::keys::kFileLayout, false);
    for (const auto& options : {velmar::OptionMap(), off}) {
        const auto view = webp.extractor().createExtractor(
            tessik::StreamAccessFactory::fromMemory(file), "WEBP", options);
        EXPECT_THROW_EXACT(view->extension(tessik::kFileLayoutExtensionId), tessik::Error,
                           "Extension 100 not found");
    }
    // Asked for, the same extension on every call, beside the view's origin.
    const auto view = open(webp, file);
    EXPECT_EQ(view->extension(tessik::kFileLayoutExtensionId),
              view->extension(tessik::kFileLayoutExtensionId));
    EXPECT_NO_THROW(view->extension(tessik::kViewOriginExtensionId));
}

}  // namespace
