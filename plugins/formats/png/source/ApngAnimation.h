#pragma once

#include <cstdint>
#include <vector>

#include "PngChunkWalk.h"

namespace velmar::png {

// The payload of one chunk of a frame's image data.
struct ApngData {
    std::uint64_t offset = 0;
    std::uint32_t size = 0;
};

// One frame of an APNG, as its fcTL chunk places it on the canvas.
struct ApngFrame {
    std::uint32_t x = 0, y = 0, width = 0, height = 0;
    // dispose_op: 0 none, 1 background, 2 previous; blend_op: 0 source, 1 over.
    std::uint8_t dispose = 0, blend = 0;
    std::uint32_t duration = 0;  // milliseconds
    // The frame is the default image: its data are the IDAT chunks (else fdAT chunks, whose
    // payloads start with their sequence number).
    bool defaultImage = false;
    std::vector<ApngData> data;
};

struct ApngAnimation {
    std::vector<ApngFrame> frames;
    // num_plays: how many times the animation plays, 0 forever.
    std::uint32_t loopCount = 0;
};

// The frames of the APNG whose chunks `walk` collected (with its animation chunks), checked as
// the format requires: sequence numbers 0, 1, 2... over fcTL and fdAT chunks in file order;
// every frame inside the canvas with image data of its own, a valid dispose and blend op, and
// the default image, when it is the first frame, the whole canvas; as many frames as acTL
// announces. tessik::Error "APNG file damaged: ..." otherwise. A file cut short is not checked
// (reading it fails): it has a frame without data for each fcTL chunk that arrived (one at
// least).
ApngAnimation apngAnimationOf(const PngChunkWalk& walk);

}  // namespace velmar::png
