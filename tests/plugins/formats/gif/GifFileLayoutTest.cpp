// The layout the GIF plugin reports ("file.layout"): every block in file order, from its first
// byte, the coding, whether the file is complete, and an animation's timing.
#include <gtest/gtest.h>

#include "GifTestSupport.h"
#include "tessik/Error.h"
#include "tessik/FileLayoutExtension.h"

using namespace velmar::test;

namespace {

// Throws runtime_error when the extension is not a FileLayoutExtension, so a failed cast cannot be
// mistaken for an empty layout.
tessik::FileLayout layoutOf(const GifBytes& file) {
    velmar::OptionMap options;
    options.set(velmar::keys::kFileLayout, true);
    const auto extension = std::dynamic_pointer_cast<tessik::FileLayoutExtension>(
        openGif(file, options)->extension(tessik::kFileLayoutExtensionId));
    if (!extension)
        throw std::runtime_error("no file layout");
    return extension->layout();
}

// Block ids in the order the layout lists them.
std::vector<std::string> idsOf(const tessik::FileLayout& layout) {
    std::vector<std::string> ids;
    for (const auto& chunk : layout.chunks)
        ids.push_back(chunk.id);
    return ids;
}

// A stored repeat count of 3, an ICC profile, XMP, and a second frame with its own table and a
// delay of 25. The local table is not listed separately, so it counts inside "image".
TEST(GifFileLayout, ListsEveryBlockInFileOrder) {
    GifFile gif{10, 8, gifPalette(8), 3, "profile", "<x/>", {gifImage(10, 8, 8)}};
    GifImage second = gifImage(4, 4, 8, 1);
    second.localColours = gifPalette(4);
    second.delay = 25;
    gif.images.push_back(second);
    const GifBytes file = makeGif(gif);
    const tessik::FileLayout layout = layoutOf(file);
    EXPECT_EQ(idsOf(layout),
              (std::vector<std::string>{"header", "colour table", "application NETSCAPE2.0",
                                        "application ICCRGBG1012", "application XMP DataXMP",
                                        "graphic control", "image", "graphic control", "image",
                                        "trailer"}));
    // The blocks follow one another from the first byte to the last.
    std::uint64_t at = 0;
    // Each block must start where the previous one ended, so no byte is skipped or counted twice.
    for (const auto& chunk : layout.chunks) {
        EXPECT_EQ(chunk.offset, at) << chunk.id;
        at += chunk.size;
    }
    EXPECT_EQ(at, file.size());
    // The global table has 8 colours of 3 bytes each.
    EXPECT_EQ(layout.chunks[1].size, 8u * 3);
    EXPECT_EQ(layout.fileSize, file.size());
    EXPECT_EQ(layout.coding, "lzw");
    EXPECT_EQ(layout.bitDepth, 8u);
    EXPECT_TRUE(layout.complete);
    EXPECT_TRUE(layout.animated);
    // A stored repeat count of 3 means 4 plays.
    EXPECT_EQ(layout.loopCount, 4u);
    // The second frame's delay of 25 hundredths becomes 250 ms.
    EXPECT_EQ(layout.frameDurations, (std::vector<std::uint32_t>{100, 250}));
    EXPECT_EQ(layout.frameCount(), 2u);
}

// No repeat count is stored, so no NETSCAPE2.0 block is written.
TEST(GifFileLayout, SaysAStillPictureIsOneFrameAndACutFileIncomplete) {
    const GifBytes still =
        makeGif({6, 4, gifPalette(4), std::nullopt, "", "", {gifImage(6, 4, 4)}});
    const tessik::FileLayout whole = layoutOf(still);
    EXPECT_FALSE(whole.animated);
    EXPECT_EQ(whole.frameCount(), 1u);
    EXPECT_TRUE(whole.complete);
    EXPECT_TRUE(layoutOf(still).chunks.size() > 0);
    // Cuts drop the trailer, cut into the last blocks, or stop early at 30 bytes. Every reported
    // block must still end within the bytes that remain.
    for (const std::size_t size : {still.size() - 1, still.size() - 5, std::size_t{30}}) {
        SCOPED_TRACE(size);
        const tessik::FileLayout cut =
            layoutOf(GifBytes(still.begin(), still.begin() + static_cast<long>(size)));
        EXPECT_FALSE(cut.complete);
        EXPECT_EQ(cut.fileSize, size);
        for (const auto& chunk : cut.chunks)
            EXPECT_LE(chunk.offset + chunk.size, size) << chunk.id;
    }
    // Without the key, no layout.
    EXPECT_THROW(openGif(still)->extension(tessik::kFileLayoutExtensionId), tessik::Error);
}

}  // namespace
