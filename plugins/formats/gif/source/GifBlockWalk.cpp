/*
 * Walks a GIF file's blocks through a WindowReader without decoding image data. After the 13-byte
 * header and any global colour table, each loop step reads one introducer. It then records an
 * extension, records an image as a GifFrame carrying the last graphic control values, or stops at
 * the trailer. A file that ends early stops the walk with cutShort set rather than throwing. Loop
 * count and frame durations are derived afterwards from the frames and repeats found.
 */
#include "GifBlockWalk.h"

#include <fmt/format.h>
#include <algorithm>
#include <cstring>

#include "WindowReader.h"
#include "tessik/Error.h"

namespace velmar::gif {

namespace {

// Every sub-block header is read, so the window is large: few reads of the source.
constexpr std::size_t kWindowBytes = 65536;
constexpr std::uint64_t kHeaderBytes = 13;  // signature, version and logical screen
constexpr std::uint64_t kDescriptorBytes = 10;
constexpr std::uint8_t kExtension = 0x21;
constexpr std::uint8_t kImage = 0x2C;
constexpr std::uint8_t kTrailer = 0x3B;
constexpr std::uint8_t kGraphicControl = 0xF9;
constexpr std::uint8_t kApplication = 0xFF;
constexpr std::uint8_t kComment = 0xFE;
constexpr std::uint8_t kPlainText = 0x01;
constexpr std::uint8_t kColourTableFlag = 0x80;
constexpr std::uint8_t kInterlaceFlag = 0x40;
constexpr std::uint32_t kShortestShown = 10;  // ms; shorter delays show for kDefaultShown
constexpr std::uint32_t kDefaultShown = 100;
constexpr std::uint32_t kMostLoops = 0xffff;

std::uint32_t littleEndian16(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8;
}

// Bytes of the colour table a packed field announces.
std::uint64_t colourTableBytes(std::uint8_t packed) {
    // Bits 0-2 give n, and the table holds 2^(n+1) colours of 3 bytes each: packed 0x87 gives 3 <<
    // 8 = 768 bytes. Without the flag there is no table.
    return (packed & kColourTableFlag) != 0 ? 3u << ((packed & 0x07) + 1) : 0;
}

// The sub-blocks of one block, from `offset` to their terminator.
struct SubBlocks {
    std::uint64_t end = 0;  // just after the terminator, or where the file ends
    bool whole = false;     // the terminator is in the file
    // The first two sub-blocks' payloads (at most 255 bytes each), where the file holds them.
    std::vector<std::uint8_t> first, second;
};

// Each sub-block is a length byte followed by that many bytes, and a 0 length ends the run. If the
// file ends at a length byte, end is that offset and whole stays false. A payload cut by the
// file's end keeps only the bytes read.
SubBlocks walkSubBlocks(common::WindowReader& reader, std::uint64_t offset) {
    SubBlocks blocks;
    for (int index = 0;; ++index) {
        std::uint8_t length = 0;
        if (!reader.byte(offset, length)) {
            blocks.end = offset;
            return blocks;
        }
        ++offset;
        if (length == 0) {
            blocks.end = offset;
            blocks.whole = true;
            return blocks;
        }
        if (index < 2) {
            auto& payload = index == 0 ? blocks.first : blocks.second;
            payload.resize(length);
            payload.resize(reader.read(offset, length, payload.data()));
        }
        offset += length;
    }
}

std::string applicationName(const std::vector<std::uint8_t>& identifier) {
    // An identifier of any other length gives an empty name, which matches none of the names
    // checked by the walk.
    return identifier.size() == 11 ? std::string(identifier.begin(), identifier.end()) : "";
}

}  // namespace

std::uint32_t frameDuration(const GifFrame& frame) {
    // Delay 0 or 1 (10 ms) gives 100 ms; delay 2 gives 20 ms.
    const std::uint32_t milliseconds = frame.delay * 10;
    return milliseconds <= kShortestShown ? kDefaultShown : milliseconds;
}

std::uint32_t loopCount(const GifBlockWalk& walk) {
    if (!walk.repeats)
        return 1;
    // A stored 3 plays 4 times; a stored 65535 would give 65536 and is capped at 65535.
    return *walk.repeats == 0 ? 0 : std::min(*walk.repeats + 1, kMostLoops);
}

GifBlockWalk walkGifBlocks(tessik::RandomAccess& source, bool listBlocks) {
    GifBlockWalk walk;
    const std::uint64_t size = source.size();
    walk.layout.fileSize = size;
    walk.layout.coding = "lzw";
    common::WindowReader reader(source, kWindowBytes);
    std::uint8_t header[kHeaderBytes];
    const std::size_t got = reader.read(0, kHeaderBytes, header);
    // Fewer than 6 bytes or another signature is not GIF. A right signature with fewer than 13
    // header bytes is a cut header.
    if (got < 6 ||
        (std::memcmp(header, "GIF87a", 6) != 0 && std::memcmp(header, "GIF89a", 6) != 0)) {
        throw tessik::Error("Not a GIF file");
    }
    if (got < kHeaderBytes)
        throw tessik::Error("GIF file cut short inside its header");
    // Width and height are little-endian 16-bit values at bytes 6 and 8; byte 10 is the packed
    // field of the global colour table.
    walk.width = littleEndian16(header + 6);
    walk.height = littleEndian16(header + 8);
    // Records a block only when listBlocks asks, so the walk itself runs the same either way.
    const auto list = [&](std::string id, std::uint64_t offset, std::uint64_t bytes) {
        if (listBlocks)
            walk.layout.chunks.push_back({std::move(id), offset, bytes});
    };
    list("header", 0, kHeaderBytes);
    std::uint64_t offset = kHeaderBytes;
    if (const std::uint64_t table = colourTableBytes(header[10]); table > 0) {
        list("colour table", offset, table);
        offset += table;
    }
    // What the last graphic control extension said, for the image after it.
    GifFrame control;
    // Ends at the trailer or once cutShort is set; an unknown introducer throws instead.
    while (walk.cutShort.empty()) {
        std::uint8_t introducer = 0;
        if (!reader.byte(offset, introducer)) {
            walk.cutShort =
                fmt::format("it ends at offset {} without trailer", std::min(offset, size));
            break;
        }
        if (introducer == kTrailer) {
            list("trailer", offset, 1);
            break;
        }
        if (introducer == kExtension) {
            std::uint8_t label = 0;
            // A missing label byte leaves label 0 and makes the sub-block walk start past the end,
            // so the block counts as cut short.
            const bool labelled = reader.byte(offset + 1, label);
            const SubBlocks blocks = walkSubBlocks(reader, offset + 2);
            std::string id = fmt::format("extension {:02X}", label);
            if (label == kGraphicControl) {
                id = "graphic control";
                // The first sub-block holds a packed byte, a 2-byte delay and the transparent
                // index. Disposal is bits 2-4 and the transparency flag is bit 0. A shorter
                // sub-block changes nothing.
                if (blocks.first.size() >= 4) {
                    control.disposal = (blocks.first[0] >> 2) & 0x07;
                    control.delay = littleEndian16(blocks.first.data() + 1);
                    control.transparent = (blocks.first[0] & 0x01) != 0 ? blocks.first[3] : -1;
                }
            } else if (label == kApplication) {
                const std::string name = applicationName(blocks.first);
                id = "application " + name;
                if ((name == "NETSCAPE2.0" || name == "ANIMEXTS1.0") && blocks.second.size() >= 3 &&
                    blocks.second[0] == 1) {
                    // Sub-block id 1 holds the 16-bit repeat count; a later such extension
                    // overwrites an earlier one.
                    walk.repeats = littleEndian16(blocks.second.data() + 1);
                }
                // Its payload: the sub-blocks after the identifier's, as far as the file goes.
                const std::uint64_t from = offset + 3 + 11;
                const std::uint64_t to = blocks.whole ? blocks.end : size;
                const tessik::FileChunk payload{name, from, to > from ? to - from : 0};
                if (name == "ICCRGBG1012" && !walk.icc)
                    walk.icc = payload;
                if (name == "XMP DataXMP" && !walk.xmp)
                    walk.xmp = payload;
            } else if (label == kComment) {
                id = "comment";
            } else if (label == kPlainText) {
                id = "plain text";
            }
            // An extension without its label or terminator runs to the file's end and stops the
            // walk.
            const std::uint64_t end = labelled && blocks.whole ? blocks.end : size;
            list(std::move(id), offset, end - offset);
            if (!(labelled && blocks.whole))
                walk.cutShort = fmt::format("its extension at offset {} runs past the end", offset);
            offset = end;
            continue;
        }
        if (introducer != kImage) {
            throw tessik::Error(fmt::format(
                "GIF file damaged: no image, extension or trailer at offset {} (0x{:02x})", offset,
                introducer));
        }
        // A graphic control extension applies only to the next image; resetting `control` keeps
        // its delay and transparency off later images.
        GifFrame frame = control;
        control = GifFrame();
        frame.offset = offset;
        std::uint8_t descriptor[kDescriptorBytes];
        const std::uint64_t start = offset;
        // Separator byte, then left, top, width and height as 16-bit values, then the packed field
        // at byte 9.
        if (reader.read(offset, kDescriptorBytes, descriptor) == kDescriptorBytes) {
            frame.left = littleEndian16(descriptor + 1);
            frame.top = littleEndian16(descriptor + 3);
            frame.width = littleEndian16(descriptor + 5);
            frame.height = littleEndian16(descriptor + 7);
            frame.interlaced = (descriptor[9] & kInterlaceFlag) != 0;
            // The colour table, the LZW code size, then the image data.
            offset += kDescriptorBytes + colourTableBytes(descriptor[9]) + 1;
            const SubBlocks data = walkSubBlocks(reader, offset);
            frame.whole = data.whole;
            // Image data cut short counts up to the file's end, which also stops the walk through
            // cutShort.
            offset = data.whole ? data.end : size;
        } else {
            frame.whole = false;
            offset = size;
        }
        list("image", start, offset - start);
        if (!frame.whole)
            walk.cutShort = fmt::format("its image at offset {} runs past the end", start);
        walk.frames.push_back(frame);
    }
    walk.layout.complete = walk.cutShort.empty();
    if (walk.frames.size() > 1) {
        walk.layout.animated = true;
        walk.layout.loopCount = loopCount(walk);
        for (const GifFrame& frame : walk.frames)
            walk.layout.frameDurations.push_back(frameDuration(frame));
    }
    return walk;
}

}  // namespace velmar::gif
