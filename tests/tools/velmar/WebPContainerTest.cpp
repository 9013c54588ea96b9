/*
 * Checks the WebP container reader against files built in memory. Each file is wrapped in a memory
 * random-access source and listed into a WebPContainer, whose chunk ids, coding, frame count, file
 * size, animation fields and cut-short flag are compared with what the builder put in. Payloads
 * are read back through the same source with readChunkPayload, so a test that reads payloads keeps
 * its own source alive beside the container.
 */
#include "webp/WebPContainer.h"

#include <gtest/gtest.h>
#include <webp/mux.h>

#include "PictureFixtures.h"
#include "tessik/Error.h"
#include "tessik/StreamAccessFactory.h"

using namespace velmar::test;
using velmar::cli::WebPContainer;

namespace {

// The source lives only for this call, so the result serves for the listing alone; tests that read
// payloads build their own source.
WebPContainer containerOf(const Bytes& file) {
    const auto source = tessik::RandomAccessFactory::fromMemory(file);
    return velmar::cli::readWebPContainer(*source);
}

// Joins the ids with commas and no spaces, each id kept at its four characters: chunks VP8X, ALPH
// and "VP8 " give "VP8X,ALPH,VP8 ", and no chunks give an empty string.
std::string idsOf(const WebPContainer& container) {
    std::string ids;
    for (const auto& chunk : container.chunks)
        ids += (ids.empty() ? "" : ",") + chunk.id;
    return ids;
}

// An animation of still images as frames, assembled by the mux.
Bytes animationOf(const std::vector<Bytes>& frames) {
    // Each frame shows 40 ms, is neither disposed nor blended, and is copied by the mux (the last
    // argument 1), so the caller's Bytes need not outlive it. After the first failing call ok
    // stays false and && skips the later mux calls, while the mux and the assembled data are still
    // freed; the failure is reported after cleanup, and the result is then empty.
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
    // Background colour 0 and loop count 3, which AnimationsGiveLoopCountAndDurations reads back.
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

// One row of the table test: a label for the trace, the file, its expected chunk ids as idsOf
// joins them, its coding and its frame count. An empty coding and zero frames mean nothing was
// recognized.
struct Case {
    const char* what;
    Bytes file;
    std::string chunks;
    std::string coding;
    std::uint64_t frames;
};

// Every row, the GIF header included, must report the file's full size and not be cut short, so a
// file that is not WebP gives an empty listing, not a truncated one. With alpha in only one lossy
// frame, the whole animation reads as lossy+alpha.
TEST(WebPContainer, SaysWhatEachKindOfFileHolds) {
    const Case cases[] = {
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
        {"no WebP file", Bytes{'G', 'I', 'F', '8', '9', 'a'}, "", "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const WebPContainer container = containerOf(c.file);
        EXPECT_EQ(idsOf(container), c.chunks);
        EXPECT_EQ(container.coding, c.coding);
        EXPECT_EQ(container.frameCount(), c.frames);
        EXPECT_EQ(container.fileSize, c.file.size());
        EXPECT_FALSE(container.cutShort);
    }
}

TEST(WebPContainer, ChunkSizesAndPayloadsAreTheFilesOwn) {
    const std::string icc = iccProfile();
    // The metadata is given in the order ICC, EXIF, XMP, and the empty EXIF adds no chunk. A
    // chunk's size is its payload's own byte count, not the padded length, and readChunkPayload
    // returns exactly those bytes.
    const Bytes file = withMetadata(makeWebP(5, 3), {icc, "", "odd"});
    const auto source = tessik::RandomAccessFactory::fromMemory(file);
    const WebPContainer container = velmar::cli::readWebPContainer(*source);
    ASSERT_NE(container.find("ICCP"), nullptr);
    EXPECT_EQ(container.find("ICCP")->size, icc.size());
    const Bytes payload = velmar::cli::readChunkPayload(*source, *container.find("ICCP"));
    EXPECT_EQ(std::string(payload.begin(), payload.end()), icc);
    // An odd payload is padded in the file; the chunk after it is still found.
    EXPECT_EQ(container.find("XMP ")->size, 3u);
    EXPECT_EQ(container.find("EXIF"), nullptr);
}

TEST(WebPContainer, AnimationsGiveLoopCountAndDurations) {
    const WebPContainer container = containerOf(mixedAnimation());
    EXPECT_TRUE(container.animated);
    EXPECT_EQ(container.loopCount, 3u);
    EXPECT_EQ(container.durations, (std::vector<std::uint32_t>{40, 40}));
}

TEST(WebPContainer, AFileCutShortListsWhatIsThereAndSaysSo) {
    const Bytes whole = withMetadata(makeWebP(40, 40), {"", "", "xmp"});
    // The cuts are at 12 bytes (the RIFF header alone), at 25 bytes, and one byte short of the
    // end. The last cut removes only the XMP padding byte, yet the file still counts as cut short.
    for (const std::size_t size : {std::size_t{12}, std::size_t{25}, whole.size() - 1}) {
        SCOPED_TRACE(size);
        const WebPContainer container = containerOf(truncated(whole, size));
        EXPECT_TRUE(container.cutShort);
        EXPECT_LE(container.chunks.size(), 4u);
    }
    // A chunk that claims more than the file holds cannot be read, and is not allocated.
    // (The last byte is the padding of the 3-byte XMP payload: two go.)
    const Bytes cut = truncated(whole, whole.size() - 2);
    const auto source = tessik::RandomAccessFactory::fromMemory(cut);
    const WebPContainer container = velmar::cli::readWebPContainer(*source);
    ASSERT_NE(container.find("XMP "), nullptr);
    EXPECT_THROW(velmar::cli::readChunkPayload(*source, *container.find("XMP ")), tessik::Error);
}

TEST(WebPContainer, AChunkThatClaimsFourGigabytesEndsTheListing) {
    // The JUNK size bytes FE FF FF FF are little-endian 0xFFFFFFFE. The RIFF size at offsets 4 to
    // 7 is then overwritten, low byte first, with 0xFFFFFFF0, so the RIFF header too claims far
    // more than the file holds. The reader lists JUNK, stops there and marks the file cut short.
    Bytes file = makeWebP(4, 4);
    // A last chunk whose header claims 4 GiB - 2 bytes after the image.
    const Bytes huge = {'J', 'U', 'N', 'K', 0xFE, 0xFF, 0xFF, 0xFF};
    file.insert(file.end(), huge.begin(), huge.end());
    const std::uint32_t riff = 0xFFFFFFF0u;
    for (int i = 0; i < 4; ++i)
        file[4 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(riff >> (8 * i));
    const WebPContainer container = containerOf(file);
    EXPECT_EQ(idsOf(container), "VP8L,JUNK");
    EXPECT_TRUE(container.cutShort);
}

}  // namespace
