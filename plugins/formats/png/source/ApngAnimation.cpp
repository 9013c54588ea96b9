/*
 * Builds the frames of an APNG from the animation chunks a walk collected, in file order. Each
 * fcTL chunk opens a frame. IDAT chunks join the frame opened before any image data, and fdAT
 * chunks join the last frame opened after it. Sequence numbers of fcTL and fdAT chunks are counted
 * as they come, while the frame count and each frame's data are checked only once every chunk is
 * placed. A walk cut short gets placeholder frames without checks; any other failed check throws
 * through damaged().
 */
#include "ApngAnimation.h"

#include <fmt/format.h>
#include <algorithm>

#include "tessik/Error.h"

namespace velmar::png {

namespace {

// The highest dispose op (previous) and blend op (over) the format defines; the 4 bytes are the
// sequence number that opens every fdAT payload.
constexpr std::uint8_t kMostDispose = 2;
constexpr std::uint8_t kMostBlend = 1;
constexpr std::uint32_t kSequenceBytes = 4;

[[noreturn]] void damaged(const std::string& what) {
    throw tessik::Error("APNG file damaged: " + what);
}

// Any kind other than Control and ImageData names fdAT, as FrameData falls through to the return.
const char* typeOf(AnimationChunk::Kind kind) {
    switch (kind) {
        case AnimationChunk::Kind::Control:
            return "fcTL";
        case AnimationChunk::Kind::ImageData:
            return "IDAT";
        case AnimationChunk::Kind::FrameData:
            break;
    }
    return "fdAT";
}

// x is tested against the width before subtracting, so the unsigned difference cannot wrap: on a
// 100-wide canvas a 20-wide frame at x 90 fails as 20 > 100 - 90, with no x + width sum that could
// pass 32 bits.
void checkPlacement(const ApngFrame& frame, std::size_t index, const PngHeader& header) {
    if (frame.width == 0 || frame.height == 0 || frame.x > header.width ||
        frame.width > header.width - frame.x || frame.y > header.height ||
        frame.height > header.height - frame.y) {
        damaged(fmt::format("frame {} ({} x {} at {}, {}) is not inside the {} x {} canvas", index,
                            frame.width, frame.height, frame.x, frame.y, header.width,
                            header.height));
    }
    if (frame.dispose > kMostDispose || frame.blend > kMostBlend) {
        damaged(fmt::format("frame {} has dispose op {} and blend op {}", index, frame.dispose,
                            frame.blend));
    }
    if (frame.defaultImage && (frame.x != 0 || frame.y != 0 || frame.width != header.width ||
                               frame.height != header.height)) {
        damaged(fmt::format("frame {}, the default image, is not the whole canvas", index));
    }
}

// Whether the frame's data can hold its picture, as the header's image data must.
void checkData(const ApngFrame& frame, std::size_t index, const PngHeader& header) {
    if (frame.data.empty())
        damaged(fmt::format("frame {} has no image data", index));
    std::uint64_t bytes = 0;
    // fdAT payloads count without their sequence number (apngAnimationOf refused any under 4
    // bytes), IDAT payloads count whole; the 64-bit sum cannot overflow over many chunks.
    for (const ApngData& data : frame.data)
        bytes += data.size - (frame.defaultImage ? 0 : kSequenceBytes);
    // The file's bit depth, colour type and interlacing, at the frame's own size.
    PngHeader picture = header;
    picture.width = frame.width;
    picture.height = frame.height;
    if (!picture.fitsIn(bytes)) {
        damaged(fmt::format("frame {}: {} bytes of image data cannot hold a {} x {} picture", index,
                            bytes, frame.width, frame.height));
    }
}

}  // namespace

ApngAnimation apngAnimationOf(const PngChunkWalk& walk) {
    ApngAnimation animation;
    animation.loopCount = walk.layout.loopCount;
    const std::uint32_t announced = walk.announcedFrames.value_or(0);
    if (!walk.cutShort.empty()) {
        // As many frames as fcTL chunks arrived, not as acTL claims: a header that lies costs
        // nothing. Each fails to read.
        std::size_t controls = 0;
        for (const AnimationChunk& chunk : walk.animationChunks)
            controls += chunk.kind == AnimationChunk::Kind::Control ? 1 : 0;
        // At least one frame even with no fcTL chunk; these frames hold no data, which ApngFrames
        // places over the whole canvas and never draws.
        animation.frames.resize(std::max<std::size_t>(controls, 1));
        return animation;
    }
    if (announced == 0)
        damaged("its acTL chunk announces no frame");
    std::uint32_t sequence = 0;
    bool imageDataSeen = false;
    for (const AnimationChunk& chunk : walk.animationChunks) {
        if (chunk.kind != AnimationChunk::Kind::ImageData) {
            // chunk.offset is the payload's; 8 bytes back is the chunk's length field, the offset
            // the walk's own messages give.
            if (chunk.kind == AnimationChunk::Kind::FrameData && chunk.size < kSequenceBytes)
                damaged(fmt::format("its fdAT chunk at offset {} is empty", chunk.offset - 8));
            if (chunk.sequence != sequence) {
                damaged(fmt::format("its {} chunk at offset {} has sequence number {}, not {}",
                                    typeOf(chunk.kind), chunk.offset - 8, chunk.sequence,
                                    sequence));
            }
            ++sequence;
        }
        switch (chunk.kind) {
            case AnimationChunk::Kind::Control: {
                ApngFrame frame;
                frame.x = chunk.x;
                frame.y = chunk.y;
                frame.width = chunk.width;
                frame.height = chunk.height;
                frame.dispose = chunk.dispose;
                frame.blend = chunk.blend;
                frame.duration = apngFrameDuration(chunk.delayNumerator, chunk.delayDenominator);
                // Only an fcTL chunk before any IDAT makes the default image a frame: for fcTL,
                // IDAT, fcTL, fdAT the first frame takes the IDAT data and the second the fdAT
                // data; with IDAT first, no frame is the default image.
                frame.defaultImage = !imageDataSeen;
                checkPlacement(frame, animation.frames.size(), walk.header);
                animation.frames.push_back(std::move(frame));
                break;
            }
            case AnimationChunk::Kind::ImageData:
                // The default image's data, a frame when an fcTL chunk came before it.
                if (!animation.frames.empty() && animation.frames.back().defaultImage)
                    animation.frames.back().data.push_back({chunk.offset, chunk.size});
                imageDataSeen = true;
                break;
            case AnimationChunk::Kind::FrameData:
                if (animation.frames.empty() || animation.frames.back().defaultImage) {
                    damaged(fmt::format("its fdAT chunk at offset {} belongs to no frame",
                                        chunk.offset - 8));
                }
                animation.frames.back().data.push_back({chunk.offset, chunk.size});
                break;
        }
    }
    if (animation.frames.size() != announced) {
        damaged(fmt::format("its acTL chunk announces {} frames, the file holds {}", announced,
                            animation.frames.size()));
    }
    // Data are checked after the count, so a wrong count is reported first; a frame whose fcTL
    // chunk got no data fails here.
    for (std::size_t i = 0; i < animation.frames.size(); ++i)
        checkData(animation.frames[i], i, walk.header);
    return animation;
}

}  // namespace velmar::png
