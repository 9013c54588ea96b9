#pragma once

// Animated PNG files made at test time: each frame a PNG that libpng writes, its image data
// put in the animation's IDAT (the first frame, the default image) or fdAT chunks.
#include <zlib.h>
#include <cstdint>
#include <string>
#include <vector>

#include "PictureFixtures.h"

namespace velmar::test {

// An APNG of whole-canvas frames of `channels` samples (each `frames[i]` a w × h picture),
// shown for `delaysMs[i]` milliseconds each, played `plays` times (0: forever); each frame
// replaces the one before.
inline Bytes makeApng(int w, int h, int channels, const std::vector<Bytes>& frames,
                      const std::vector<int>& delaysMs, std::uint32_t plays) {
    const auto be32 = [](std::uint32_t v) {
        return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16),
                           static_cast<char>(v >> 8), static_cast<char>(v)};
    };
    const auto be16 = [](std::uint32_t v) {
        return std::string{static_cast<char>(v >> 8), static_cast<char>(v)};
    };
    Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    const auto put = [&](const std::string& type, const std::string& data) {
        const std::string length = be32(static_cast<std::uint32_t>(data.size()));
        out.insert(out.end(), length.begin(), length.end());
        out.insert(out.end(), type.begin(), type.end());
        out.insert(out.end(), data.begin(), data.end());
        uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type.data()), 4);
        crc =
            crc32(crc, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size()));
        const std::string stored = be32(static_cast<std::uint32_t>(crc));
        out.insert(out.end(), stored.begin(), stored.end());
    };
    // The chunks of one frame's PNG: IHDR and its image data.
    const auto chunksOf = [&](const Bytes& png) {
        std::string header, data;
        for (std::size_t at = 8; at + 12 <= png.size();) {
            const std::uint32_t length = std::uint32_t{png[at]} << 24 |
                                         std::uint32_t{png[at + 1]} << 16 |
                                         std::uint32_t{png[at + 2]} << 8 | png[at + 3];
            const std::string type(reinterpret_cast<const char*>(&png[at + 4]), 4);
            const std::string payload(reinterpret_cast<const char*>(&png[at + 8]), length);
            if (type == "IHDR")
                header = payload;
            if (type == "IDAT")
                data += payload;
            at += 12 + length;
        }
        return std::pair{header, data};
    };
    std::uint32_t sequence = 0;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const auto [header, data] = chunksOf(makePng({w, h, channels, 8, frames[i], {}}));
        if (i == 0) {
            put("IHDR", header);
            put("acTL", be32(static_cast<std::uint32_t>(frames.size())) + be32(plays));
        }
        put("fcTL", be32(sequence++) + be32(static_cast<std::uint32_t>(w)) +
                        be32(static_cast<std::uint32_t>(h)) + be32(0) + be32(0) +
                        be16(static_cast<std::uint32_t>(delaysMs[i])) + be16(1000) +
                        std::string(2, '\0'));
        if (i == 0)
            put("IDAT", data);
        else
            put("fdAT", be32(sequence++) + data);
    }
    put("IEND", "");
    return out;
}

}  // namespace velmar::test
