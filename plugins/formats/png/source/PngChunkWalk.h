#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "PngHeader.h"
#include "tessik/FileLayoutExtension.h"
#include "tessik/RandomAccess.h"

namespace velmar::png {

// The keyword of the text chunk that holds an XMP packet.
inline constexpr char kXmpKeyword[] = "XML:com.adobe.xmp";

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
};

// Walks the chunks of `source` from its signature to its IEND chunk. tessik::Error "Not a PNG
// file" without the signature, "PNG file cut short inside its IHDR chunk", and "PNG file
// damaged: ..." for a structure no PNG reader can follow (a first chunk that is not IHDR, a
// chunk type that is not four letters, a length past 2^31 - 1). A file that ends early is not
// an error here: cutShort says where it ends.
PngChunkWalk walkPngChunks(tessik::RandomAccess& source, bool listChunks);

}  // namespace velmar::png
