#pragma once

// WebP files that libwebp's decoder (and dwebp) reads although their container is not as the
// format asks: what other writers and cut-and-paste leave behind. Each is made from a
// well-formed still file with metadata.
#include <string>
#include <vector>

#include "RiffChunks.h"
#include "WebPFixtures.h"

namespace velmar::test {

struct OddWebPFile {
    const char* name;
    Bytes file;
};

// The odd files made of `file`, a still extended file with an ICCP chunk (a VP8X chunk
// first, then ICCP).
inline std::vector<OddWebPFile> oddWebPFiles(const Bytes& file) {
    const std::vector<RiffChunk> chunks = riffChunks(file);
    const auto with = [&](auto edit) {
        std::vector<RiffChunk> edited = chunks;
        edit(edited);
        return riffFile(edited);
    };
    const auto chunkAt = [](std::vector<RiffChunk>& list, const std::string& id) {
        for (auto it = list.begin(); it != list.end(); ++it) {
            if (it->fourcc == id)
                return it;
        }
        throw std::runtime_error("the file has no " + id + " chunk");
    };
    std::vector<OddWebPFile> odd;
    // Bytes after the RIFF chunk.
    Bytes trailing = file;
    for (const char c : std::string("trailing bytes, not a chunk"))
        trailing.push_back(static_cast<std::uint8_t>(c));
    odd.push_back({"trailing bytes", trailing});
    // Chunks of unknown kinds, before the image and at the end.
    odd.push_back({"unknown chunks", with([&](std::vector<RiffChunk>& list) {
                       list.insert(list.begin() + 1, RiffChunk{"ABCD", 0, {1, 2, 3}});
                       list.push_back(RiffChunk{"WXYZ", 0, {4, 5, 6, 7}});
                   })});
    // The ICC profile twice.
    odd.push_back({"two ICCP chunks", with([&](std::vector<RiffChunk>& list) {
                       const auto icc = chunkAt(list, "ICCP");
                       list.insert(icc + 1, *icc);
                   })});
    // An odd-sized chunk whose padding byte is not zero.
    Bytes padded = with([&](std::vector<RiffChunk>& list) {
        list.insert(list.begin() + 1, RiffChunk{"ODDS", 0, {9, 9, 9}});
    });
    padded[12 + 18 + 8 + 3] = 0xAB;  // after VP8X (18 bytes) and the 3 payload bytes
    odd.push_back({"odd chunk with a non-zero padding byte", padded});
    // A RIFF size that covers less than the file: an EXIF chunk after it.
    Bytes shortRiff = file;
    const Bytes exif = {'E', 'X', 'I', 'F', 4, 0, 0, 0, 'M', 'M', 0, 42};
    shortRiff.insert(shortRiff.end(), exif.begin(), exif.end());
    odd.push_back({"a RIFF size that says less than the file", shortRiff});
    // A last chunk of odd size without its padding byte, the RIFF size saying so.
    Bytes unpadded = file;
    const Bytes last = {'L', 'A', 'S', 'T', 5, 0, 0, 0, 1, 2, 3, 4, 5};
    unpadded.insert(unpadded.end(), last.begin(), last.end());
    const auto riffSize = static_cast<std::uint32_t>(unpadded.size() - 8);
    for (int i = 0; i < 4; ++i)
        unpadded[4 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(riffSize >> (8 * i));
    odd.push_back({"a last chunk without its padding byte", unpadded});
    // An ICCP chunk the header flags do not announce.
    odd.push_back({"an ICCP chunk without its flag", with([&](std::vector<RiffChunk>& list) {
                       chunkAt(list, "VP8X")->payload[0] &= static_cast<std::uint8_t>(~0x20);
                   })});
    return odd;
}

}  // namespace velmar::test
