#pragma once

// The chunks of a RIFF/WebP file as a list, and files rebuilt from such a list, for tests
// that need a chunk in an unusual place (metadata after a large unknown chunk) or need to
// know where chunks begin (to cut a file at each boundary).
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmar::test {

struct RiffChunk {
    std::string fourcc;
    std::size_t offset = 0;             // of its 8-byte header in the file
    std::vector<std::uint8_t> payload;  // without the padding byte
};

inline std::uint32_t readLe32(const std::uint8_t* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

inline void putLe32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// The top-level chunks of a well-formed file, in order.
inline std::vector<RiffChunk> riffChunks(const std::vector<std::uint8_t>& file) {
    if (file.size() < 12 || std::string(file.begin(), file.begin() + 4) != "RIFF")
        throw std::runtime_error("not a RIFF file");
    std::vector<RiffChunk> chunks;
    std::size_t at = 12;
    while (at + 8 <= file.size()) {
        const std::uint32_t size = readLe32(&file[at + 4]);
        if (at + 8 + size > file.size())
            throw std::runtime_error("chunk runs past the end");
        chunks.push_back({std::string(file.begin() + static_cast<long>(at),
                                      file.begin() + static_cast<long>(at) + 4),
                          at,
                          {file.begin() + static_cast<long>(at) + 8,
                           file.begin() + static_cast<long>(at + 8 + size)}});
        at += 8 + size + (size & 1);
    }
    return chunks;
}

// A RIFF/WEBP file of these chunks, padded and with the RIFF size set.
inline std::vector<std::uint8_t> riffFile(const std::vector<RiffChunk>& chunks) {
    std::vector<std::uint8_t> out = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B', 'P'};
    for (const auto& chunk : chunks) {
        out.insert(out.end(), chunk.fourcc.begin(), chunk.fourcc.end());
        putLe32(out, static_cast<std::uint32_t>(chunk.payload.size()));
        out.insert(out.end(), chunk.payload.begin(), chunk.payload.end());
        if (chunk.payload.size() % 2 != 0)
            out.push_back(0);
    }
    const auto riffSize = static_cast<std::uint32_t>(out.size() - 8);
    for (int i = 0; i < 4; ++i)
        out[4 + i] = static_cast<std::uint8_t>(riffSize >> (8 * i));
    return out;
}

// The file with an unknown chunk of `size` zero bytes inserted before the first chunk named
// `before` (at the end when there is none).
inline std::vector<std::uint8_t> withPaddingChunkBefore(const std::vector<std::uint8_t>& file,
                                                        const std::string& before,
                                                        std::size_t size) {
    auto chunks = riffChunks(file);
    auto at = chunks.begin();
    while (at != chunks.end() && at->fourcc != before)
        ++at;
    chunks.insert(at, RiffChunk{"PADD", 0, std::vector<std::uint8_t>(size)});
    return riffFile(chunks);
}

}  // namespace velmar::test
