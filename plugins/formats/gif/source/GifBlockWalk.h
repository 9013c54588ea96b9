#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tessik/FileLayoutExtension.h"
#include "tessik/RandomAccess.h"

namespace velmar::gif {

// One frame of a GIF file: its image descriptor, and what the graphic control extension
// before it says of it.
struct GifFrame {
    // Where its image block (the 0x2C byte of its descriptor) starts.
    std::uint64_t offset = 0;
    // Its rectangle on the logical screen, as stored.
    std::uint32_t left = 0, top = 0, width = 0, height = 0;
    bool interlaced = false;
    // Hundredths of a second, as stored; 0 without a graphic control extension.
    std::uint32_t delay = 0;
    // The disposal method as stored (0 to 7).
    std::uint8_t disposal = 0;
    // The colour index drawn as transparent; -1 for none.
    std::int32_t transparent = -1;
    // The whole block is in the file: descriptor, colour table and image data up to its
    // terminator.
    bool whole = true;
};

// What a GIF file is made of, found by walking its blocks (extensions and images, each a run
// of sub-blocks) without decoding any image data.
struct GifBlockWalk {
    // The logical screen.
    std::uint32_t width = 0, height = 0;
    // Every image of the file, in order.
    std::vector<GifFrame> frames;
    // The loop count of the last NETSCAPE2.0 (or ANIMEXTS1.0) application extension, as
    // stored: how many times the animation repeats after it is first shown, 0 forever.
    std::optional<std::uint32_t> repeats;
    // The first "ICCRGBG1012" and "XMP DataXMP" application extensions: offset of the sub-block
    // after their identifier, and the bytes from there up to and with the terminator.
    std::optional<tessik::FileChunk> icc, xmp;
    // Empty when the file holds its blocks whole up to the trailer; else where it ends.
    std::string cutShort;
    // Each block in file order (offset of its first byte, its size in bytes), with coding
    // "lzw"; the blocks only when asked for.
    tessik::FileLayout layout;
};

// How long `frame` shows, in milliseconds: its delay, except that a delay of 10 ms or less
// shows for 100 ms, as web browsers (and libwebp's gif2webp) show it.
std::uint32_t frameDuration(const GifFrame& frame);

// How many times the animation of `walk` plays, 0 for forever: once without a loop count,
// forever for a stored 0, otherwise once more than the repeats stored (at most 65535).
std::uint32_t loopCount(const GifBlockWalk& walk);

// Walks the blocks of `source` from its header to its trailer. tessik::Error "Not a GIF file"
// without the "GIF87a" or "GIF89a" signature, "GIF file cut short inside its header", and "GIF
// file damaged: ..." for a block that is not an extension, an image or the trailer. A file
// that ends early is not an error here: cutShort says where it ends, and the frame it ends in
// is not whole.
GifBlockWalk walkGifBlocks(tessik::RandomAccess& source, bool listBlocks);

}  // namespace velmar::gif
