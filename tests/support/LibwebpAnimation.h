#pragma once

// An animated WebP file as libwebp's own animation decoder shows it: what the plugins'
// animations, the tool's animated outputs and the reference tools' files are compared by.
#include <webp/demux.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace velmar::test {

struct LibwebpAnimation {
    std::vector<std::vector<std::uint8_t>> frames;  // RGBA canvases
    std::vector<int> durations;                     // in ms
    std::uint32_t loopCount = 0;
    std::uint32_t width = 0, height = 0;
};

inline LibwebpAnimation shownByLibwebp(const std::vector<std::uint8_t>& file) {
    WebPAnimDecoderOptions options;
    WebPAnimDecoderOptionsInit(&options);
    options.color_mode = MODE_RGBA;
    const WebPData data = {file.data(), file.size()};
    WebPAnimDecoder* decoder = WebPAnimDecoderNew(&data, &options);
    if (decoder == nullptr)
        throw std::runtime_error("libwebp cannot read the animation");
    WebPAnimInfo info;
    WebPAnimDecoderGetInfo(decoder, &info);
    LibwebpAnimation out{{}, {}, info.loop_count, info.canvas_width, info.canvas_height};
    int previous = 0;
    while (WebPAnimDecoderHasMoreFrames(decoder)) {
        std::uint8_t* canvas = nullptr;
        int timestamp = 0;
        WebPAnimDecoderGetNext(decoder, &canvas, &timestamp);
        out.frames.emplace_back(canvas,
                                canvas + std::size_t{info.canvas_width} * info.canvas_height * 4);
        out.durations.push_back(timestamp - previous);
        previous = timestamp;
    }
    WebPAnimDecoderDelete(decoder);
    return out;
}

}  // namespace velmar::test
