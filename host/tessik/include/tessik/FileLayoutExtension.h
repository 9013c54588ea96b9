#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tessik/Export.h"
#include "tessik/Extension.h"

namespace tessik {

// One top-level piece of an image file as its format names it (a RIFF chunk, a PNG chunk, a
// JPEG marker segment): its identifier, where its payload starts and the payload's size as
// its header declares it.
struct FileChunk {
    std::string id;
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
};

// What an image file is made of, as read from its structure without decoding pixels.
struct FileLayout {
    std::uint64_t fileSize = 0;
    // The top-level chunks in file order.
    std::vector<FileChunk> chunks;
    // How the pixels are coded, in the format's own words ("lossless", "lossy", "lossy+alpha",
    // "mixed" for WebP; "deflate" for PNG; "baseline", "progressive" for JPEG; "raw" for
    // Netpbm); empty when the file holds no image data.
    std::string coding;
    // Bits of one sample as stored in the file (a 16-bit PNG: 16; what a read gives may be
    // fewer).
    std::uint32_t bitDepth = 8;
    // False when the file ends before its structure does: a chunk runs past the end, or the
    // end comes inside a header.
    bool complete = true;
    // An animation: its loop count (0 forever) and each frame's duration in milliseconds.
    bool animated = false;
    std::uint32_t loopCount = 0;
    std::vector<std::uint32_t> frameDurations;

    // The frames of an animation; 1 for a still image with image data, 0 without.
    std::uint64_t frameCount() const {
        return animated ? frameDurations.size() : (coding.empty() ? 0 : 1);
    }
};

// Identifier of the file-layout extension in a view's extension registry. Readers register
// it only when asked (see velmar/OptionKeys.h).
inline constexpr std::uint64_t kFileLayoutExtensionId = 100;

// A file's layout, found under kFileLayoutExtensionId.
class TESSIK_API FileLayoutExtension : public Extension {
public:
    explicit FileLayoutExtension(FileLayout layout) : m_layout(std::move(layout)) {}
    ~FileLayoutExtension() override;

    const FileLayout& layout() const { return m_layout; }

private:
    FileLayout m_layout;
};

}  // namespace tessik
