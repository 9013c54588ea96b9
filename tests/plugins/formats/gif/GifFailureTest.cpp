// What the GIF plugin refuses, and when: bytes that are not GIF at opening; damaged or cut
// image data (LZW data that ends early included) when the frame is read, never made-up
// pixels; pictures too large to compose refused before any canvas is made.
#include <gtest/gtest.h>

#include "ExpectThrow.h"
#include "GifTestSupport.h"
#include "tessik/Error.h"

using namespace velmar::test;

namespace {

GifBytes twoFrames() {
    GifFile gif{16, 12, gifPalette(16), 0, "", "", {gifImage(16, 12, 16), gifImage(16, 12, 16, 5)}};
    return makeGif(gif);
}

// Where each image's data (LZW code size byte, then sub-blocks) starts, walked by hand.
std::vector<std::size_t> imageDataOffsets(const GifBytes& file) {
    std::vector<std::size_t> offsets;
    std::size_t at = 13 + ((file[10] & 0x80) ? 3u << ((file[10] & 7) + 1) : 0u);
    const auto skipSubBlocks = [&](std::size_t from) {
        while (file[from] != 0)
            from += 1 + file[from];
        return from + 1;
    };
    while (at < file.size() && file[at] != 0x3B) {
        if (file[at] == 0x21) {
            at = skipSubBlocks(at + 2);
            continue;
        }
        const std::uint8_t packed = file[at + 9];
        at += 10 + ((packed & 0x80) ? 3u << ((packed & 7) + 1) : 0u);
        offsets.push_back(at);
        at = skipSubBlocks(at + 1);
    }
    return offsets;
}

// `file` whose image `index` keeps only its first `keep` bytes of LZW data, in well-formed
// sub-blocks: the data ends before the picture does.
GifBytes withLzwCut(const GifBytes& file, std::size_t index, std::size_t keep) {
    const std::size_t start = imageDataOffsets(file).at(index);
    GifBytes data;
    std::size_t at = start + 1;
    while (file[at] != 0) {
        data.insert(data.end(), file.begin() + static_cast<long>(at + 1),
                    file.begin() + static_cast<long>(at + 1 + file[at]));
        at += 1 + file[at];
    }
    const std::size_t end = at + 1;
    data.resize(std::min(keep, data.size()));
    GifBytes out(file.begin(), file.begin() + static_cast<long>(start + 1));
    for (std::size_t i = 0; i < data.size(); i += 255) {
        const std::size_t n = std::min<std::size_t>(255, data.size() - i);
        out.push_back(static_cast<std::uint8_t>(n));
        out.insert(out.end(), data.begin() + static_cast<long>(i),
                   data.begin() + static_cast<long>(i + n));
    }
    out.push_back(0);
    out.insert(out.end(), file.begin() + static_cast<long>(end), file.end());
    return out;
}

// What reading the first row of `view` fails with.
std::string readFailure(tessik::ImageView& view) {
    try {
        pixelsOf(view, 0, 0, view.shape()[0], 1);
    } catch (const tessik::Error& error) {
        return error.what();
    }
    return "(no failure)";
}

TEST(GifRefusals, BytesThatAreNotAGifAtOpening) {
    const GifBytes gif = twoFrames();
    const struct {
        GifBytes bytes;
        const char* message;
    } cases[] = {
        {{}, "Not a GIF file"},
        {{'G', 'I', 'F', '9', '0', 'a', 1, 0, 1, 0, 0, 0, 0, 0x3B}, "Not a GIF file"},
        {GifBytes(gif.begin(), gif.begin() + 10), "GIF file cut short inside its header"},
        {{'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, 0x3B}, "GIF file holds no image"},
        {{'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, 0x00, 0x3B},
         "GIF file damaged: no image, extension or trailer at offset 13 (0x00)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_THROW_EXACT(openGif(c.bytes), tessik::Error, c.message);
    }
}

// giflib meets the end of the LZW data (a zero-length sub-block) before the last pixel: the
// frame fails, not a frame with made-up pixels.
TEST(GifRefusals, LzwDataCutShortFailsTheFrame) {
    const GifBytes gif = twoFrames();
    for (const std::size_t keep : {std::size_t{0}, std::size_t{3}, std::size_t{40}}) {
        SCOPED_TRACE(keep);
        const GifBytes cut = withLzwCut(gif, 1, keep);
        const auto animation = animationOf(*openGif(cut, withFrames()));
        // The frame before it is whole.
        EXPECT_EQ(pixelsOf(*animation->frame(0)), giflibFrames(gif).frames[0]);
        EXPECT_EQ(
            readFailure(*animation->frame(1)).rfind("GIF file cannot be decoded: frame 1: ", 0), 0u)
            << readFailure(*animation->frame(1));
    }
    EXPECT_EQ(readFailure(*openGif(withLzwCut(gif, 0, 10))).rfind("GIF file cannot be decoded", 0),
              0u);
}

TEST(GifRefusals, AFileCutShortFailsTheFramesItCuts) {
    const GifBytes gif = twoFrames();
    const std::size_t second = imageDataOffsets(gif)[1];
    // Cut inside the second image's data: the first frame reads, the second fails.
    const GifBytes cut(gif.begin(), gif.begin() + static_cast<long>(second + 20));
    const auto view = openGif(cut, withFrames());
    const auto animation = animationOf(*view);
    ASSERT_EQ(animation->frameCount(), 2u);
    EXPECT_EQ(pixelsOf(*view), rgbOf(giflibFrames(gif).frames[0]));
    EXPECT_EQ(readFailure(*animation->frame(1)),
              "GIF file cut short: the image of frame 1 runs past its end");
    // Only the trailer missing: every frame is whole.
    const GifBytes noTrailer(gif.begin(), gif.end() - 1);
    EXPECT_EQ(pixelsOf(*animationOf(*openGif(noTrailer, withFrames()))->frame(1)),
              giflibFrames(gif).frames[1]);
    // Cut before its first image: nothing to show.
    const GifBytes headerOnly(gif.begin(), gif.begin() + 13 + 48 + 3);
    EXPECT_EQ(readFailure(*openGif(headerOnly)).rfind("GIF file cut short: ", 0), 0u);
}

// `file` whose first image loses its local colour table: its pixels then index the global
// table, or none, while its LZW codes still reach the local table's colours.
GifBytes withoutLocalTable(const GifBytes& file) {
    const std::size_t data = imageDataOffsets(file).at(0);
    const std::size_t descriptor = [&] {
        for (std::size_t at = data; at-- > 0;) {
            if (file[at] == 0x2C && at + 10 + (3u << ((file[at + 9] & 7) + 1)) == data)
                return at;
        }
        throw std::runtime_error("no image descriptor");
    }();
    GifBytes out(file.begin(), file.begin() + static_cast<long>(descriptor + 10));
    out.back() = static_cast<std::uint8_t>(out.back() & ~0x87);
    out.insert(out.end(), file.begin() + static_cast<long>(data), file.end());
    return out;
}

TEST(GifRefusals, AColourIndexPastItsTableFails) {
    // Indices 0 to 7 of a local table of 8 colours, read against a global table of 4.
    GifFile gif{8, 8, gifPalette(4), 0, "", "", {withColours(gifImage(8, 8, 8), gifPalette(8))}};
    EXPECT_EQ(readFailure(*openGif(withoutLocalTable(makeGif(gif)))),
              "GIF file damaged: colour index 7 at (1, 0) of frame 0 is past the 4 colours of its "
              "colour table");
    // No table at all.
    gif.colours.clear();
    EXPECT_EQ(readFailure(*openGif(withoutLocalTable(makeGif(gif)))),
              "GIF file damaged: colour index 0 at (0, 0) of frame 0 is past the 0 colours of its "
              "colour table");
    // Transparent pixels need no colour.
    GifImage clear = withColours(gifImage(8, 8, 1), gifPalette(2));
    clear.transparent = 0;
    gif.images = {clear};
    EXPECT_EQ(pixelsOf(*openGif(withoutLocalTable(makeGif(gif)))), GifBytes(8 * 8 * 4, 0));
}

// A header may claim a canvas of 65535 x 65535 pixels in a file of a few bytes: opening costs
// nothing and the read is refused before any canvas is made.
TEST(GifBounds, ACanvasTooLargeIsRefusedBeforeItIsMade) {
    const GifBytes file = makeGif({65535, 65535, gifPalette(2), 0, "", "", {gifImage(1, 1, 2)}});
    const auto view = openGif(file);
    EXPECT_EQ(view->shape(), (tessik::VectorX{65535, 65535}));
    EXPECT_EQ(readFailure(*view),
              "GIF animation canvas of 65535 x 65535 pixels is too large to decode (at most "
              "67108864 pixels)");
}

// Frames of one pixel on a 4096 x 4096 canvas: reaching frame N draws N + 1 canvases, so past
// 2^32 pixels of work a frame is refused before any is drawn.
TEST(GifBounds, FramesBeyondTheWorkOfManyCanvasesAreRefused) {
    GifFile gif{4096, 4096, gifPalette(2), 0, "", "", {}};
    gif.images.assign(300, gifImage(1, 1, 2));
    const auto animation = animationOf(*openGif(makeGif(gif), withFrames()));
    ASSERT_EQ(animation->frameCount(), 300u);
    EXPECT_EQ(readFailure(*animation->frame(255)),
              "GIF animation frame 255 is not composed: reaching it draws 256 frames of 4096 x "
              "4096 pixels, more than 4294967296 pixels in all");
}

}  // namespace
