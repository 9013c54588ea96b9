#pragma once

// Pictures as libwebp itself decodes them with chosen options (fancy upsampling, a crop, a
// scaled size): what the plugin's reads with the matching keys must equal, and what dwebp
// writes with the matching flags.
#include <gtest/gtest.h>
#include <webp/decode.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace velmar::test {

struct LibwebpPicture {
    int width = 0, height = 0;
    std::vector<std::uint8_t> pixels;  // RGB or RGBA, packed
};

// `file` decoded by WebPDecode with the options `configure` sets on a default configuration
// (whose upsampling is fancy), as RGB, or RGBA with `alpha`.
inline LibwebpPicture libwebpDecodeWith(
    const std::vector<std::uint8_t>& file, bool alpha,
    const std::function<void(WebPDecoderOptions&)>& configure = [](WebPDecoderOptions&) {}) {
    WebPDecoderConfig config;
    EXPECT_TRUE(WebPInitDecoderConfig(&config));
    configure(config.options);
    config.output.colorspace = alpha ? MODE_RGBA : MODE_RGB;
    LibwebpPicture picture;
    if (WebPDecode(file.data(), file.size(), &config) != VP8_STATUS_OK) {
        ADD_FAILURE() << "libwebp does not decode the file with these options";
        return picture;
    }
    picture.width = config.output.width;
    picture.height = config.output.height;
    const std::size_t rowBytes = static_cast<std::size_t>(picture.width) * (alpha ? 4 : 3);
    for (int y = 0; y < picture.height; ++y) {
        const std::uint8_t* row =
            config.output.u.RGBA.rgba + static_cast<std::size_t>(y) * config.output.u.RGBA.stride;
        picture.pixels.insert(picture.pixels.end(), row, row + rowBytes);
    }
    WebPFreeDecBuffer(&config.output);
    return picture;
}

}  // namespace velmar::test
