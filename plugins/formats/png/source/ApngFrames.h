#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ApngAnimation.h"
#include "ComposedFrames.h"
#include "PngChunkWalk.h"
#include "tessik/RandomAccess.h"

namespace velmar::png {

// The frames of an APNG as they are shown: each frame decoded by libpng from its own chunks
// (see ApngFrameSource) into the file's pixels, then drawn on the canvas at its place, either
// replacing what is there (blend op source) or over it (blend op over: alpha compositing of
// colours that are not premultiplied, rounded), and disposed of as its dispose op says (none,
// background: transparent black, previous; a first frame's previous counts as background).
// Every frame of a file cut short fails to read, as its still picture does.
class ApngFrames final : public common::ComposedFrames {
public:
    ApngFrames(std::shared_ptr<tessik::RandomAccess> file, const PngChunkWalk& walk,
               std::vector<ApngFrame> frames);
    ~ApngFrames() override;

protected:
    void draw(std::uint64_t index, const common::Canvas& canvas) override;
    // Each frame is decoded from its own chunks: nothing to go back to.
    void rewind() override {}

private:
    std::shared_ptr<tessik::RandomAccess> m_file;
    PngHeader m_header;
    std::optional<tessik::FileChunk> m_palette, m_transparency;
    std::string m_cutShort;
    std::vector<ApngFrame> m_frames;
    std::vector<std::uint8_t> m_decoded;  // a row as libpng decodes it
    std::vector<std::uint8_t> m_pixels;   // the row as the file's pixels
};

}  // namespace velmar::png
