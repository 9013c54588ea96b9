/*
 * Builds a WebP file's chunk layout by walking the RIFF chunks from offset 12 up to the declared
 * RIFF end or the file's end, whichever comes first. Three helpers serve it: littleEndian and idAt
 * read raw fields, and codingAt names the coding of image data that starts at a chunk.
 * wholeFileLayout records each chunk's id, payload offset and size, plus the animation flag, loop
 * count and frame durations. It marks the layout incomplete when the RIFF body or any chunk runs
 * past the bytes present.
 */
#pragma once

// A WebP file's layout from the whole file in memory, walked chunk by chunk in the most
// direct way: the reference that the extractor's layout, read from chunk headers, must agree
// with.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "tessik/FileLayoutExtension.h"

namespace velmar::test {

namespace detail {

// Callers keep at + count within the file. Bytes 0x10 0x20 0x30 read as 0x302010.
inline std::uint32_t littleEndian(const std::vector<std::uint8_t>& file, std::uint64_t at,
                                  int count) {
    std::uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i)
        value = value << 8 | file[at + static_cast<std::uint64_t>(i)];
    return value;
}

inline std::string idAt(const std::vector<std::uint8_t>& file, std::uint64_t at) {
    return std::string(file.begin() + static_cast<long>(at),
                       file.begin() + static_cast<long>(at) + 4);
}

// "lossless", "lossy", "lossy+alpha" for the image data whose first chunk is at `at`, before
// `end`; empty for anything else.
inline std::string codingAt(const std::vector<std::uint8_t>& file, std::uint64_t at,
                            std::uint64_t end, bool afterAlpha = false) {
    if (at + 8 > end)
        return {};
    const std::string id = idAt(file, at);
    if (id == "VP8 ")
        return afterAlpha ? "lossy+alpha" : "lossy";
    if (id == "VP8L" && !afterAlpha)
        return "lossless";
    if (id == "ALPH" && !afterAlpha) {
        // The ALPH payload is skipped along with its pad byte, so a size of 5 puts the next chunk
        // at at + 14. With afterAlpha set, only a following "VP8 " chunk is accepted.
        const std::uint64_t size = littleEndian(file, at + 4, 4);
        return codingAt(file, at + 8 + size + (size & 1), end, true);
    }
    return {};
}

}  // namespace detail

inline tessik::FileLayout wholeFileLayout(const std::vector<std::uint8_t>& file) {
    using detail::idAt;
    using detail::littleEndian;
    tessik::FileLayout layout;
    layout.fileSize = file.size();
    if (file.size() < 12 || idAt(file, 0) != "RIFF" || idAt(file, 8) != "WEBP")
        return layout;
    // The RIFF size counts the bytes after its 8-byte header.
    const std::uint64_t declaredEnd = 8 + std::uint64_t{littleEndian(file, 4, 4)};
    const std::uint64_t end = std::min<std::uint64_t>(declaredEnd, file.size());
    bool cutShort = file.size() < declaredEnd;
    bool lossless = false, lossy = false, alpha = false;
    std::uint64_t at = 12;
    while (at < end) {
        // A chunk header that does not fit also means the file is cut short.
        if (at + 8 > end) {
            cutShort = true;
            break;
        }
        const std::string id = idAt(file, at);
        const std::uint64_t payload = at + 8;
        const std::uint64_t size = littleEndian(file, at + 4, 4);
        const std::uint64_t chunkEnd = payload + size;
        cutShort = cutShort || chunkEnd > end;
        // Fields are read wherever the file holds them, also past the RIFF size.
        if (id == "VP8X" && size >= 1 && payload < file.size()) {
            layout.animated = layout.animated || (file[payload] & 0x02) != 0;
        } else if (id == "ANIM" && size >= 6) {
            layout.animated = true;
            if (payload + 6 <= file.size())
                layout.loopCount = littleEndian(file, payload + 4, 2);
        } else if (id == "ANMF" && size >= 16) {
            if (payload + 16 <= file.size()) {
                // In an ANMF payload, the 3-byte duration sits at offset 12 and the frame's own
                // chunks start at offset 16.
                layout.frameDurations.push_back(littleEndian(file, payload + 12, 3));
                const std::string coding =
                    detail::codingAt(file, payload + 16, std::min(chunkEnd, end));
                lossless = lossless || coding == "lossless";
                lossy = lossy || coding == "lossy" || coding == "lossy+alpha";
                alpha = alpha || coding == "lossy+alpha";
            }
        } else if (layout.coding.empty() && (id == "VP8 " || id == "VP8L" || id == "ALPH")) {
            // Only the first image chunk of a still file sets the coding.
            layout.coding = detail::codingAt(file, at, end);
        }
        layout.chunks.push_back({id, payload, size});
        // Chunks are padded to even length, so a chunk ending at 23 makes the next one start at
        // 24.
        at = chunkEnd + (chunkEnd & 1);
    }
    if (layout.animated) {
        // For animations, the coding comes from the frames: both kinds give "mixed", and no
        // recognised frame gives an empty coding.
        layout.coding = lossless && lossy ? "mixed"
                        : lossless        ? "lossless"
                        : !lossy          ? ""
                        : alpha           ? "lossy+alpha"
                                          : "lossy";
    }
    layout.complete = !cutShort;
    return layout;
}

}  // namespace velmar::test
