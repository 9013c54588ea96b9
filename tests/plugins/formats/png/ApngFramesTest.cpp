// An APNG's frames through the PNG plugin ("animation.frames"): files built here from frames
// that libpng compresses (their IDAT data made fdAT chunks), read back against a
// straightforward composition of libpng's own decoding of each frame: dispose and blend ops,
// placement, the default image in or out of the animation, palettes, interlacing, 16-bit
// samples; timing and loop count; the structure checked at opening.
#include <gtest/gtest.h>

#include "ExpectThrow.h"
#include "PngTestFiles.h"
#include "tessik/AnimationExtension.h"
#include "tessik/Error.h"
#include "velmar/OptionKeys.h"

using namespace velmar::test;

namespace {

// Packs v into four bytes, most significant first, as PNG chunk fields are stored; for example
// 0x0102 becomes 00 00 01 02.
std::string be32(std::uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
            static_cast<char>(v)};
}

// Keeps only the low 16 bits of v, high byte first, for the two-byte delay fields of fcTL.
std::string be16(std::uint32_t v) {
    return {static_cast<char>(v >> 8), static_cast<char>(v)};
}

// One frame of an APNG: its picture (as a PNG of the file's format) and its fcTL fields.
struct ApngFrameLayout {
    // The frame's pixels; its width and height also fill the fcTL chunk's size fields, so a frame
    // is exactly as large as its picture.
    RawPng picture;
    std::uint32_t x = 0, y = 0;
    // The frame's delay as a fraction of a second; the default 1/10 is the 100 that
    // EqualLibpngsFramesComposed expects from frameDuration.
    std::uint16_t delayNumerator = 1, delayDenominator = 10;
    // dispose 0 leaves the canvas, 1 clears the frame's area to transparent black, 2 restores it
    // as it was before the frame; blend 0 replaces pixels, 1 draws them over, as expectedFrames
    // composes them.
    std::uint8_t dispose = 0, blend = 0;
};

struct ApngLayout {
    // The canvas size, which apngChunks writes into IHDR; each frame at its x and y must fit
    // inside it.
    std::uint32_t width = 0, height = 0;
    // The acTL play count, which the tests expect back from loopCount.
    std::uint32_t plays = 0;
    // Must not be empty: apngChunks reads frames[0] when there is no separate default.
    std::vector<ApngFrameLayout> frames;
    // A default image shown by readers without APNG, not part of the animation.
    std::optional<RawPng> separateDefault;
};

// The data of a PNG file's IDAT chunks, one after the other.
std::string imageDataOf(const Bytes& png) {
    // The zlib stream may be split over several IDAT chunks, so joining them in order gives one
    // stream to reuse as frame data.
    std::string data;
    for (const Chunk& chunk : chunksOf(png)) {
        if (chunk.type == "IDAT")
            data += chunk.data;
    }
    return data;
}

std::vector<Chunk> apngChunks(const ApngLayout& apng) {
    // IHDR, PLTE and tRNS come from the default image, or from the first frame, so every frame is
    // assumed to share its colour type, depth and palette.
    const RawPng& first = apng.separateDefault ? *apng.separateDefault : apng.frames[0].picture;
    std::vector<Chunk> header;
    for (const Chunk& chunk : chunksOf(writeRawPng(first))) {
        if (chunk.type == "IHDR" || chunk.type == "PLTE" || chunk.type == "tRNS")
            header.push_back(chunk);
    }
    // acTL goes right after IHDR and before PLTE or tRNS; this relies on writeRawPng putting IHDR
    // first.
    std::vector<Chunk> chunks = {header[0], {"acTL", be32(apng.frames.size()) + be32(apng.plays)}};
    chunks.insert(chunks.end(), header.begin() + 1, header.end());
    // One counter numbers fcTL and fdAT chunks together; in case 0, frame 0 takes fcTL 0, frame 1
    // takes fcTL 1 and fdAT 2 and 3, which is the "not 3" expected in
    // ADamagedStructureFailsTheOpening.
    std::uint32_t sequence = 0;
    for (std::size_t i = 0; i < apng.frames.size(); ++i) {
        const ApngFrameLayout& frame = apng.frames[i];
        // Without a separate default, frame 0's data goes into IDAT, so the default image is also
        // the first frame.
        const bool defaultImage = i == 0 && !apng.separateDefault;
        // The separate default's IDAT comes before the first fcTL, which keeps it outside the
        // animation.
        if (i == 0 && apng.separateDefault)
            chunks.push_back({"IDAT", imageDataOf(writeRawPng(*apng.separateDefault))});
        // The fcTL data is 26 bytes: sequence, width, height, x at byte 12, y, delays, dispose at
        // byte 24, then blend; the damage tests edit it at these offsets.
        chunks.push_back({"fcTL", be32(sequence++) + be32(frame.picture.width) +
                                      be32(frame.picture.height) + be32(frame.x) + be32(frame.y) +
                                      be16(frame.delayNumerator) + be16(frame.delayDenominator) +
                                      std::string(1, char(frame.dispose)) +
                                      std::string(1, char(frame.blend))});
        // Each frame is compressed as a PNG of its own, so its IDAT stream becomes the frame data
        // unchanged.
        const std::string data = imageDataOf(writeRawPng(frame.picture));
        if (defaultImage) {
            // Two IDAT chunks, as writers split large images.
            chunks.push_back({"IDAT", data.substr(0, data.size() / 2)});
            chunks.push_back({"IDAT", data.substr(data.size() / 2)});
        } else {
            // Each fdAT is a sequence number and then data; cutting after 7 bytes makes every
            // frame's stream span two fdAT chunks.
            chunks.push_back({"fdAT", be32(sequence++) + data.substr(0, 7)});
            chunks.push_back({"fdAT", be32(sequence++) + data.substr(7)});
        }
    }
    chunks.push_back({"IEND", ""});
    // The IHDR chunk says the canvas.
    chunks[0].data = be32(apng.width) + be32(apng.height) + chunks[0].data.substr(8);
    return chunks;
}

Bytes makeApng(const ApngLayout& apng) {
    return assemble(apngChunks(apng));
}

// Builds a picture in the given format whose samples vary with seed, so frames drawn over one
// another differ.
RawPng framePicture(int width, int height, int colourType, int bitDepth, std::uint32_t seed,
                    bool interlaced = false) {
    RawPng picture;
    picture.width = width;
    picture.height = height;
    picture.colourType = colourType;
    picture.bitDepth = bitDepth;
    picture.interlaced = interlaced;
    picture.rows = variedRows(picture, 6);
    for (std::size_t i = 0; i < picture.rows.size(); ++i)
        picture.rows[i] = static_cast<std::uint8_t>(picture.rows[i] ^ (seed * 29 + i % 3));
    // Palette pictures get their rows afresh, as XORed samples could pass the six palette entries;
    // tRNS then gives entries alpha from 0 to 255.
    if (colourType == PNG_COLOR_TYPE_PALETTE) {
        picture.rows = variedRows(picture, 6);
        picture.palette = paletteOf(6);
        picture.paletteAlpha = {255, 0, 128, 200, 255, 10};
    }
    return picture;
}

// The frames as shown, composed here from libpng's decoding of each frame: RGBA canvases.
std::vector<Bytes> expectedFrames(const ApngLayout& apng) {
    // The canvas starts as transparent black; saved holds the area that dispose op 2 restores.
    Bytes canvas(std::size_t{apng.width} * apng.height * 4, 0), saved;
    std::vector<Bytes> shown;
    for (std::size_t i = 0; i < apng.frames.size(); ++i) {
        const ApngFrameLayout& frame = apng.frames[i];
        int channels = 0;
        // libpngPixels sets channels to what libpng decoded: 1 or 2 for grey, 3 or 4 for colour.
        const Bytes pixels = libpngPixels(writeRawPng(frame.picture), channels);
        // dispose_op previous on the first frame counts as background.
        const int dispose = i == 0 && frame.dispose == 2 ? 1 : frame.dispose;
        // The canvas is saved before drawing, so a later restore brings back what came before this
        // frame.
        if (dispose == 2)
            saved = canvas;
        for (int y = 0; y < frame.picture.height; ++y) {
            for (int x = 0; x < frame.picture.width; ++x) {
                const std::uint8_t* s =
                    &pixels[(std::size_t(y) * frame.picture.width + x) * channels];
                // Grey samples go into r, g and b alike; without an alpha channel the pixel is
                // opaque.
                const bool grey = channels <= 2;
                const int r = s[0], g = grey ? s[0] : s[1], b = grey ? s[0] : s[2];
                const int a = channels == 2 ? s[1] : channels == 4 ? s[3] : 255;
                std::uint8_t* d =
                    &canvas[((frame.y + y) * std::size_t{apng.width} + frame.x + x) * 4];
                // Blend source, or an opaque pixel, replaces the destination with its alpha; blend
                // over with alpha 0 leaves it as it was.
                if (frame.blend == 0 || a == 255) {
                    d[0] = std::uint8_t(r), d[1] = std::uint8_t(g), d[2] = std::uint8_t(b),
                    d[3] = std::uint8_t(a);
                } else if (a > 0) {
                    // The PNG standard's "over" for colours that are not premultiplied:
                    // alpha a + d (1 - a), colour (s a + c d (1 - a)) / alpha, with a and d in
                    // 0..1; here exactly, over 255 * 255, and rounded half up.
                    const std::int64_t sa = a, da = d[3];
                    // The output alpha times 255: with a = 128 over an opaque pixel, 128 * 255 +
                    // 255 * 127 = 65025.
                    const std::int64_t weight = sa * 255 + da * (255 - sa);
                    const std::int64_t source[3] = {r, g, b};
                    for (int c = 0; c < 3; ++c) {
                        const std::int64_t n = source[c] * sa * 255 + d[c] * da * (255 - sa);
                        // Rounding half up by (2n + w) / 2w; red 200 at alpha 128 over opaque
                        // black gives n = 6528000 and (13056000 + 65025) / 130050 = 100.
                        d[c] = std::uint8_t((2 * n + weight) / (2 * weight));
                    }
                    // Back to 0..255, rounded: weight 65025 gives 255.
                    d[3] = std::uint8_t((2 * weight + 255) / (2 * 255));
                }
            }
        }
        // The canvas is taken as shown before its disposal, which only affects the next frame.
        shown.push_back(canvas);
        // Disposal touches only the frame's own rectangle; dispose 0 skips the loop.
        for (int y = 0; dispose != 0 && y < frame.picture.height; ++y) {
            for (int x = 0; x < frame.picture.width; ++x) {
                const std::size_t at = ((frame.y + y) * std::size_t{apng.width} + frame.x + x) * 4;
                for (int c = 0; c < 4; ++c)
                    canvas[at + c] = dispose == 1 ? 0 : saved[at + c];
            }
        }
    }
    return shown;
}

// Without this key the PNG plugin offers no animation, as WithoutTheKeyTheFileIsItsDefaultImage
// checks.
velmar::OptionMap withFrames() {
    velmar::OptionMap options;
    options.set(velmar::keys::kAnimationFrames, true);
    return options;
}

// Null when the extension is not an AnimationExtension; the tests assert on it before use.
std::shared_ptr<tessik::AnimationExtension> animationOf(const tessik::ImageView& view) {
    return std::dynamic_pointer_cast<tessik::AnimationExtension>(
        view.extension(tessik::kAnimationExtensionId));
}

ApngFrameLayout frameAt(RawPng picture, std::uint32_t x, std::uint32_t y, std::uint8_t dispose,
                        std::uint8_t blend) {
    ApngFrameLayout frame;
    frame.picture = std::move(picture);
    frame.x = x;
    frame.y = y;
    frame.dispose = dispose;
    frame.blend = blend;
    return frame;
}

struct Case {
    const char* what;
    ApngLayout apng;
};

// Frames fit their canvases exactly at the edges: case 0's 9 x 9 frame at 7, 3 ends at 16, 12.
std::vector<Case> cases() {
    const int rgba = PNG_COLOR_TYPE_RGB_ALPHA;
    const int palette = PNG_COLOR_TYPE_PALETTE;
    const int grey = PNG_COLOR_TYPE_GRAY_ALPHA;
    return {
        {"RGBA frames blended over, disposed of in every way",
         {16,
          12,
          0,
          {frameAt(framePicture(16, 12, rgba, 8, 1), 0, 0, 0, 0),
           frameAt(framePicture(7, 5, rgba, 8, 2), 3, 2, 1, 1),
           frameAt(framePicture(9, 9, rgba, 8, 3), 7, 3, 2, 1),
           frameAt(framePicture(5, 4, rgba, 8, 4), 0, 8, 0, 1),
           frameAt(framePicture(16, 12, rgba, 8, 5), 0, 0, 0, 1)},
          std::nullopt}},
        {"a default image outside the animation, a first frame disposed to previous",
         {10,
          8,
          2,
          {frameAt(framePicture(6, 6, rgba, 8, 6), 2, 1, 2, 0),
           frameAt(framePicture(10, 8, rgba, 8, 7), 0, 0, 0, 1)},
          framePicture(10, 8, rgba, 8, 9)}},
        {"palette frames with transparency, blend source",
         {12,
          12,
          1,
          {frameAt(framePicture(12, 12, palette, 8, 1), 0, 0, 1, 0),
           frameAt(framePicture(5, 7, palette, 8, 2), 6, 4, 0, 1),
           frameAt(framePicture(3, 3, palette, 8, 3), 1, 1, 2, 0)},
          std::nullopt}},
        {"interlaced grey with alpha, 16 bits",
         {11,
          9,
          0,
          {frameAt(framePicture(11, 9, grey, 16, 1, true), 0, 0, 0, 0),
           frameAt(framePicture(4, 9, grey, 16, 2, true), 7, 0, 1, 1),
           frameAt(framePicture(11, 1, grey, 16, 3, true), 0, 8, 0, 1)},
          std::nullopt}},
    };
}

TEST(ApngFrames, EqualLibpngsFramesComposed) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.what);
        const Bytes file = makeApng(c.apng);
        const std::vector<Bytes> expected = expectedFrames(c.apng);
        // Opened with the animation key; without it there is no AnimationExtension to read.
        const auto view = openPng(file, withFrames());
        const auto animation = animationOf(*view);
        ASSERT_NE(animation, nullptr);
        ASSERT_EQ(animation->frameCount(), expected.size());
        EXPECT_EQ(animation->loopCount(), c.apng.plays);
        for (std::size_t i = 0; i < expected.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(readAll(*animation->frame(i)), expected[i]);
            // Every case keeps the default delay 1/10, hence 100.
            EXPECT_EQ(animation->frameDuration(i), 100u);
        }
        // The view reads the first frame as shown, RGBA.
        EXPECT_EQ(view->dataType().elementCount(), 4u);
        EXPECT_EQ(readAll(*view), expected[0]);
        // Going back draws again from the first frame.
        EXPECT_EQ(readAll(*animation->frame(expected.size() - 1)), expected.back());
        Bytes part;
        for (std::size_t y = 1; y < 3; ++y) {
            // Row y of frame 1, starting at column 1; 12 bytes are three RGBA pixels, the 3 x 2
            // area that readRegion reads at 1, 1.
            const auto row = expected[1].begin() + static_cast<long>((y * c.apng.width + 1) * 4);
            part.insert(part.end(), row, row + 12);
        }
        EXPECT_EQ(readRegion(*animation->frame(1), 1, 1, 3, 2), part);
    }
}

TEST(ApngFrames, WithoutTheKeyTheFileIsItsDefaultImage) {
    // Case 1 is the layout with a separate default image, so the still picture differs from the
    // first frame.
    const ApngLayout apng = cases()[1].apng;
    const Bytes file = makeApng(apng);
    const auto view = openPng(file);
    EXPECT_THROW(view->extension(tessik::kAnimationExtensionId), tessik::Error);
    int channels = 0;
    EXPECT_EQ(readAll(*view), libpngPixels(writeRawPng(*apng.separateDefault), channels));
    // A still PNG offers no animation with the key either.
    EXPECT_THROW(openPng(writeRawPng(framePicture(4, 4, PNG_COLOR_TYPE_RGB, 8, 1)), withFrames())
                     ->extension(tessik::kAnimationExtensionId),
                 tessik::Error);
}

TEST(ApngFrames, GiveTheirDurations) {
    // Case 0's five frames, each given one of the delays below.
    ApngLayout apng = cases()[0].apng;
    const std::pair<std::uint16_t, std::uint16_t> delays[] = {
        {1, 10}, {50, 0}, {3, 1000}, {0, 5}, {1, 3}};
    for (std::size_t i = 0; i < apng.frames.size(); ++i)
        std::tie(apng.frames[i].delayNumerator, apng.frames[i].delayDenominator) = delays[i];
    const auto animation = animationOf(*openPng(makeApng(apng), withFrames()));
    // Numerator over denominator in milliseconds, a denominator of 0 read as 100: 50/0 gives 500,
    // 1/3 gives 333.
    const std::uint32_t expected[] = {100, 500, 3, 0, 333};
    for (std::size_t i = 0; i < apng.frames.size(); ++i)
        EXPECT_EQ(animation->frameDuration(i), expected[i]) << i;
}

// The chunks that make the animation are checked at opening: a damaged APNG is refused, not
// shown in part.
TEST(ApngFrames, ADamagedStructureFailsTheOpening) {
    const ApngLayout apng = cases()[0].apng;
    const std::vector<Chunk> good = apngChunks(apng);
    // Each case edits a fresh copy of the good chunks; no edit adds or removes chunks, so indices
    // into good hold for it.
    const auto edited = [&](auto edit) {
        std::vector<Chunk> chunks = good;
        edit(chunks);
        return assemble(chunks);
    };
    // The position of the nth chunk of a type, counting from 0.
    const auto indexOf = [&](const std::string& type, int nth) {
        for (std::size_t i = 0; i < good.size(); ++i) {
            if (good[i].type == type && nth-- == 0)
                return i;
        }
        throw std::runtime_error("no such chunk");
    };
    const struct {
        Bytes file;
        std::string message;
    } cases[] = {
        {edited([&](auto& c) { c[indexOf("acTL", 0)].data = be32(4) + be32(0); }),
         "APNG file damaged: its acTL chunk announces 4 frames, the file holds 5"},
        {edited([&](auto& c) { c[indexOf("acTL", 0)].data = be32(0) + be32(0); }),
         "APNG file damaged: its acTL chunk announces no frame"},
        {edited([&](auto& c) { c[indexOf("fdAT", 1)].data.replace(0, 4, be32(9)); }),
         "APNG file damaged: its fdAT chunk at offset " + std::to_string([&] {
             // Files start with an 8-byte signature, and each chunk adds 12 bytes of length, type
             // and CRC to its data.
             std::size_t at = 8;
             for (std::size_t i = 0; i < indexOf("fdAT", 1); ++i)
                 at += 12 + good[i].data.size();
             return at;
         }()) +
             " has sequence number 9, not 3"},
        {edited([&](auto& c) { c[indexOf("fcTL", 1)].data.replace(12, 4, be32(10)); }),
         "APNG file damaged: frame 1 (7 x 5 at 10, 2) is not inside the 16 x 12 canvas"},
        {edited([&](auto& c) { c[indexOf("fcTL", 2)].data[24] = 3; }),
         "APNG file damaged: frame 2 has dispose op 3 and blend op 1"},
        {edited([&](auto& c) { c[indexOf("fcTL", 0)].data.replace(12, 4, be32(1)); }),
         "APNG file damaged: frame 0 (16 x 12 at 1, 0) is not inside the 16 x 12 canvas"},
    };
    // Each structural fault must be reported at opening, with this exact message.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_THROW_EXACT(openPng(c.file, withFrames()), tessik::Error, c.message);
        // Without the key, the default image is read as ever.
        EXPECT_NO_THROW(readAll(*openPng(c.file)));
    }
}

// An fdAT chunk whose CRC does not match fails the frame as a damaged IDAT chunk would, and so
// do damaged data; a file cut short fails every frame, as its still picture.
TEST(ApngFrames, DamagedOrMissingFrameDataFailsTheRead) {
    const ApngLayout apng = cases()[0].apng;
    const Bytes file = makeApng(apng);
    // at ends as the offset of the first fdAT chunk, which is frame 1's, and length as its data
    // size.
    std::size_t at = 8;
    std::size_t length = 0;
    for (const Chunk& chunk : chunksOf(file)) {
        length = chunk.data.size();
        if (chunk.type == "fdAT")
            break;
        at += 12 + length;
    }
    const auto failure = [&](std::size_t byte) -> std::string {
        Bytes damaged = file;
        // Flips one bit, so frame 0, stored in IDAT, still reads as expected.
        damaged[byte] ^= 0x40;
        const auto animation = animationOf(*openPng(damaged, withFrames()));
        EXPECT_EQ(readAll(*animation->frame(0)), expectedFrames(apng)[0]);
        try {
            readAll(*animation->frame(1));
        } catch (const tessik::Error& error) {
            return error.what();
        }
        return "(read)";
    };
    // at + 8 skips length and type, then data; the 2 more bytes land inside the CRC.
    EXPECT_EQ(failure(at + 8 + length + 2), "PNG file cannot be decoded: IDAT: CRC error");
    // at + 8 + 5 is the second byte of compressed data after the 4-byte sequence number: a CRC
    // error as well, or a broken stream.
    EXPECT_EQ(failure(at + 8 + 5).rfind("PNG file cannot be decoded: IDAT: ", 0), 0u);
    const Bytes whole = makeApng(apng);
    // 30 bytes remove the 12-byte IEND and the last 18 bytes of the final fdAT, while every fcTL
    // remains.
    const Bytes cut(whole.begin(), whole.end() - 30);
    const auto cutAnimation = animationOf(*openPng(cut, withFrames()));
    ASSERT_EQ(cutAnimation->frameCount(), apng.frames.size());
    for (std::size_t i = 0; i < apng.frames.size(); ++i)
        EXPECT_THROW(readAll(*cutAnimation->frame(i)), tessik::Error) << i;
}

// A file cut short that claims two billion frames has the frames that arrived (each failing to
// read), not two billion placeholders: a header that lies costs nothing.
TEST(ApngFrames, AFileCutShortIsNotTakenAtItsWord) {
    // The acTL of case 0 now claims 0x7fffffff frames.
    std::vector<Chunk> chunks = apngChunks(cases()[0].apng);
    for (Chunk& chunk : chunks) {
        if (chunk.type == "acTL")
            chunk.data = be32(0x7fffffff) + be32(0);
    }
    const Bytes whole = assemble(chunks);
    // Cut inside the second frame's data: two fcTL chunks arrived.
    std::size_t at = 8, controls = 0;
    // Stops after adding frame 1's first fdAT, so at is that chunk's end offset.
    for (const Chunk& chunk : chunks) {
        controls += chunk.type == "fcTL" ? 1 : 0;
        at += 12 + chunk.data.size();
        if (controls == 2 && chunk.type == "fdAT")
            break;
    }
    // Dropping 5 bytes cuts inside that fdAT's CRC and last data byte.
    const Bytes cut(whole.begin(), whole.begin() + static_cast<long>(at - 5));
    const auto animation = animationOf(*openPng(cut, withFrames()));
    // Two fcTL chunks arrived, so two frames, whatever acTL claims.
    ASSERT_EQ(animation->frameCount(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        try {
            readAll(*animation->frame(i));
            ADD_FAILURE() << "read frame " << i << " of a file cut short";
        } catch (const tessik::Error& error) {
            EXPECT_EQ(std::string(error.what()).rfind("PNG file cut short: ", 0), 0u)
                << error.what();
        }
    }
}

}  // namespace
