#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ApngAnimation.h"
#include "PngHeader.h"
#include "tessik/FileLayoutExtension.h"
#include "tessik/RandomAccess.h"

namespace velmar::png {

// One APNG frame as a PNG file of its own, for a PNG decoder to read: the signature, an IHDR
// chunk of the frame's size (the file's bit depth, colour type and interlace method), the
// file's PLTE and tRNS chunks, the frame's image data as IDAT chunks and IEND. Nothing is
// copied: the chunks are read from the APNG file as they are asked for. An fdAT chunk becomes
// an IDAT chunk of its payload after the sequence number, whose CRC is derived from the fdAT
// chunk's own, so that a damaged chunk fails the decoder's CRC check as it would have.
class ApngFrameSource final : public tessik::RandomAccess {
public:
    ApngFrameSource(std::shared_ptr<tessik::RandomAccess> file, const PngHeader& header,
                    const std::optional<tessik::FileChunk>& palette,
                    const std::optional<tessik::FileChunk>& transparency, const ApngFrame& frame);
    ~ApngFrameSource() override;

    tessik::FlagSet<tessik::StreamAccessCapability> capabilities() const override;
    void close() override {}
    void flush() override {}
    std::uint64_t size() override { return m_size; }
    std::uint64_t readAt(std::uint64_t offset, std::uint64_t count, void* dst) override;
    // tessik::Error: the frame is read only.
    std::uint64_t writeAt(std::uint64_t offset, std::uint64_t count, const void* src) override;
    std::string description() const override;

private:
    // A run of the frame file's bytes: made here (at `from` in m_made) or read from the APNG
    // file (at `from` there).
    struct Piece {
        std::uint64_t start;  // in the frame file
        std::uint64_t size;
        bool made;
        std::uint64_t from;
    };

    void addMade(const std::vector<std::uint8_t>& bytes);
    void addFromFile(std::uint64_t offset, std::uint64_t size);

    std::shared_ptr<tessik::RandomAccess> m_file;
    std::vector<std::uint8_t> m_made;
    std::vector<Piece> m_pieces;
    std::uint64_t m_size = 0;
};

}  // namespace velmar::png
