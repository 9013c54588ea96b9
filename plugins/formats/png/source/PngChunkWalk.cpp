/*
 * Walks a PNG's chunks in file order through a small WindowReader, from after the signature until
 * IEND or the file's end, requiring IHDR first. It records the header, the IDAT total, the first
 * PLTE and tRNS before image data, the first iCCP, eXIf and XMP text chunk, and the acTL counts
 * and fcTL durations. It also keeps every chunk and the animation chunks when asked. A file ending
 * early only sets cutShort and returns what was found; a bad type or length throws.
 */
#include "PngChunkWalk.h"

#include <fmt/format.h>
#include <algorithm>
#include <cstring>
#include <vector>

#include "WindowReader.h"
#include "tessik/Error.h"

namespace velmar::png {

namespace {

constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
// PNG's limit on a chunk's length, 2^31 - 1.
constexpr std::uint32_t kMaxChunkLength = 0x7fffffff;
constexpr std::uint64_t kHeaderBytes = 8;  // length and type
constexpr std::uint64_t kCrcBytes = 4;
constexpr std::uint32_t kIhdrLength = 13;
// The fcTL payload: five 4-byte fields (sequence, width, height, x, y), two 2-byte delay fields,
// then the dispose and blend bytes.
constexpr std::uint32_t kFctlLength = 26;
// An APNG frame delay of denominator 0 counts hundredths of a second.
constexpr std::uint32_t kDefaultDelayDenominator = 100;

std::uint32_t bigEndian32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 |
           std::uint32_t{p[3]};
}

std::uint32_t bigEndian16(const std::uint8_t* p) {
    return std::uint32_t{p[0]} << 8 | std::uint32_t{p[1]};
}

bool isChunkType(const std::uint8_t* type) {
    return std::all_of(type, type + 4, [](std::uint8_t c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    });
}

// Walking past large chunks (IDAT, 8 KiB each as libpng writes them) through a small window
// reads little of them.
constexpr std::size_t kWindowBytes = 512;

PngHeader parseHeader(const std::uint8_t* p) {
    PngHeader header;
    header.width = bigEndian32(p);
    header.height = bigEndian32(p + 4);
    header.bitDepth = p[8];
    header.colourType = p[9];
    // Byte 12 is the interlace method; compression and filter (bytes 10 and 11) are not kept.
    header.interlaced = p[12] != 0;
    return header;
}

bool isTextChunk(const std::string& type) {
    return type == "iTXt" || type == "zTXt" || type == "tEXt";
}

}  // namespace

std::uint32_t apngFrameDuration(std::uint32_t numerator, std::uint32_t denominator) {
    // Numerators are 16-bit, so times 1000 fits 32 bits: 1/0 gives 1000/100 = 10 ms, 3/30 gives
    // 100 ms.
    return numerator * 1000 / (denominator == 0 ? kDefaultDelayDenominator : denominator);
}

PngChunkWalk walkPngChunks(tessik::RandomAccess& source, bool listChunks, bool animationChunks) {
    PngChunkWalk walk;
    const std::uint64_t size = source.size();
    walk.layout.fileSize = size;
    walk.layout.coding = "deflate";
    common::WindowReader reader(source, kWindowBytes);
    std::uint8_t signature[sizeof kSignature] = {};
    // A file under 8 bytes fails here too.
    if (reader.read(0, sizeof signature, signature) != sizeof signature ||
        std::memcmp(signature, kSignature, sizeof kSignature) != 0) {
        throw tessik::Error("Not a PNG file");
    }
    bool seenImageData = false;
    for (std::uint64_t offset = sizeof kSignature;;) {
        std::uint8_t head[kHeaderBytes];
        const std::size_t got = reader.read(offset, kHeaderBytes, head);
        if (got < kHeaderBytes) {
            // No bytes at all means the file stopped between chunks, yet before IEND.
            walk.cutShort = got == 0
                                ? fmt::format("it ends at offset {} without IEND chunk", offset)
                                : fmt::format("it ends inside a chunk header at offset {}", offset);
            break;
        }
        if (!isChunkType(head + 4))
            throw tessik::Error(
                fmt::format("PNG file damaged: no chunk type at offset {}", offset));
        const std::uint32_t length = bigEndian32(head);
        const std::string type(reinterpret_cast<const char*>(head + 4), 4);
        if (length > kMaxChunkLength) {
            throw tessik::Error(fmt::format(
                "PNG file damaged: chunk {} at offset {} declares {} bytes", type, offset, length));
        }
        const std::uint64_t payload = offset + kHeaderBytes;
        // A 64-bit sum, so a length near 2^31 cannot wrap the end.
        const std::uint64_t end = payload + length + kCrcBytes;
        // A chunk running past the end is still recorded below; the walk stops after it.
        const bool whole = end <= size;
        if (offset == sizeof kSignature) {
            std::uint8_t fields[kIhdrLength];
            if (type != "IHDR" || length != kIhdrLength)
                throw tessik::Error("PNG file damaged: it does not start with an IHDR chunk");
            if (reader.read(payload, kIhdrLength, fields) != kIhdrLength)
                throw tessik::Error("PNG file cut short inside its IHDR chunk");
            walk.header = parseHeader(fields);
            walk.layout.bitDepth = walk.header.bitDepth;
        }
        if (listChunks)
            walk.layout.chunks.push_back({type, payload, length});
        const tessik::FileChunk chunk{type, payload, length};
        if (type == "IDAT") {
            walk.imageDataBytes += length;
            seenImageData = true;
            if (animationChunks)
                walk.animationChunks.push_back({AnimationChunk::Kind::ImageData, payload, length});
        } else if (type == "PLTE" && !seenImageData && !walk.palette) {
            // Once image data is seen, PLTE and tRNS are closed: later ones and duplicates are
            // ignored.
            walk.palette = chunk;
        } else if (type == "tRNS" && !seenImageData && !walk.transparency) {
            walk.transparency = chunk;
        } else if (type == "fdAT" && animationChunks) {
            AnimationChunk data{AnimationChunk::Kind::FrameData, payload, length};
            std::uint8_t sequence[4];
            // An fdAT under 4 bytes keeps AnimationChunk's default sequence; apngAnimationOf
            // rejects it anyway.
            if (length >= 4 && reader.read(payload, 4, sequence) == 4)
                data.sequence = bigEndian32(sequence);
            walk.animationChunks.push_back(data);
        } else if (type == "iCCP" && !walk.icc) {
            walk.icc = chunk;
        } else if (type == "eXIf" && !walk.exif) {
            walk.exif = chunk;
        } else if (isTextChunk(type) && !walk.xmp && length >= sizeof kXmpKeyword) {
            // The keyword and its NUL terminator.
            std::uint8_t keyword[sizeof kXmpKeyword];
            // Matches only a text chunk opening with the XMP keyword and its NUL; the length test
            // above keeps this read inside the chunk.
            if (reader.read(payload, sizeof keyword, keyword) == sizeof keyword &&
                std::memcmp(keyword, kXmpKeyword, sizeof keyword) == 0) {
                walk.xmp = chunk;
            }
        } else if (type == "acTL" && !seenImageData && length >= 8) {
            // acTL counts only before image data: num_frames, then num_plays.
            std::uint8_t control[8];
            if (reader.read(payload, sizeof control, control) == sizeof control) {
                walk.layout.animated = true;
                walk.announcedFrames = bigEndian32(control);
                walk.layout.loopCount = bigEndian32(control + 4);
            }
        } else if (type == "fcTL" && length >= kFctlLength) {
            std::uint8_t control[kFctlLength];
            if (reader.read(payload, sizeof control, control) == sizeof control) {
                // Delays sit at payload bytes 20 and 22; durations are kept even when animation
                // chunks are not collected.
                const std::uint32_t numerator = bigEndian16(control + 20);
                const std::uint32_t denominator = bigEndian16(control + 22);
                if (animationChunks) {
                    walk.animationChunks.push_back(
                        {AnimationChunk::Kind::Control, payload, length, bigEndian32(control),
                         bigEndian32(control + 4), bigEndian32(control + 8),
                         bigEndian32(control + 12), bigEndian32(control + 16), numerator,
                         denominator, control[24], control[25]});
                }
                walk.layout.frameDurations.push_back(apngFrameDuration(numerator, denominator));
            }
        }
        if (!whole) {
            walk.cutShort =
                fmt::format("its chunk {} at offset {} runs past the end", type, offset);
            break;
        }
        // Nothing after IEND is read.
        if (type == "IEND")
            break;
        offset = end;
    }
    walk.layout.complete = walk.cutShort.empty();
    // Without acTL the file is a still picture, so any fcTL durations are dropped.
    if (!walk.layout.animated)
        walk.layout.frameDurations.clear();
    return walk;
}

}  // namespace velmar::png
