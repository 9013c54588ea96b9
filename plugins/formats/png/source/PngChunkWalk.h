#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "PngHeader.h"
#include "tessik/FileLayoutExtension.h"
#include "tessik/RandomAccess.h"

namespace velmar::png {

// The keyword of the text chunk that holds an XMP packet.
inline constexpr char kXmpKeyword[] = "XML:com.adobe.xmp";

// A chunk an APNG's frames are made of: a frame control chunk (fcTL), a chunk of the
// default image's data (IDAT) or of a frame's data (fdAT).
struct AnimationChunk {
    enum class Kind : std::uint8_t { Control, ImageData, FrameData };
    Kind kind = Kind::Control;
    // The payload, as declared.
    std::uint64_t offset = 0;
    std::uint32_t size = 0;
    // fcTL: its fields, as stored; the sequence number is fdAT's too (read when the chunk
    // holds it).
    std::uint32_t sequence = 0;
    std::uint32_t width = 0, height = 0, x = 0, y = 0;
    std::uint32_t delayNumerator = 0, delayDenominator = 0;
    std::uint8_t dispose = 0, blend = 0;
};

// What a PNG file is made of, found from its chunk headers alone: each chunk's length and
// type is read and its payload skipped, so that the file's metadata and layout are known
// without reading its image data, wherever the chunks are (before or after it). Payload bytes
// read: IHDR's, the keyword of text chunks (to tell an XMP packet), and acTL and fcTL (an
// animation's loop count and frame durations).
struct PngChunkWalk {
    PngHeader header;
    // The chunks of the metadata blocks (id, payload offset and size as declared): the first
    // iCCP, the first eXIf, and the first text chunk (iTXt, zTXt or tEXt) of keyword
    // "XML:com.adobe.xmp". A chunk the file cuts short is listed too.
    std::optional<tessik::FileChunk> icc, exif, xmp;
    // Payload bytes of the IDAT chunks.
    std::uint64_t imageDataBytes = 0;
    // Empty when the file holds its structure whole, up to its IEND chunk; else where it ends.
    std::string cutShort;
    // The file's layout: size, coding, bit depth, complete, animation; its chunks only when
    // asked for.
    tessik::FileLayout layout;
    // An APNG's acTL chunk (before the image data): the frames it announces. Without acTL the
    // file is a still picture.
    std::optional<std::uint32_t> announcedFrames;
    // The PLTE and tRNS chunks before the image data (payload offset and size).
    std::optional<tessik::FileChunk> palette, transparency;
    // Only when asked for: the fcTL, IDAT and fdAT chunks in file order.
    std::vector<AnimationChunk> animationChunks;
};

// Walks the chunks of `source` from its signature to its IEND chunk. tessik::Error "Not a PNG
// file" without the signature, "PNG file cut short inside its IHDR chunk", and "PNG file
// damaged: ..." for a structure no PNG reader can follow (a first chunk that is not IHDR, a
// chunk type that is not four letters, a length past 2^31 - 1). A file that ends early is not
// an error here: cutShort says where it ends.
// How long an APNG frame of delay `numerator` / `denominator` seconds shows, in milliseconds
// (a denominator of 0 counts hundredths).
std::uint32_t apngFrameDuration(std::uint32_t numerator, std::uint32_t denominator);

// With `animationChunks`, the chunks of an APNG's frames are collected too.
PngChunkWalk walkPngChunks(tessik::RandomAccess& source, bool listChunks,
                           bool animationChunks = false);

}  // namespace velmar::png
