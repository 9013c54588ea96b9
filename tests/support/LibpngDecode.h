#pragma once

// libpng's own decode of a PNG file in memory to 8-bit samples, the reference a PNG reader's
// pixels are compared with (by the tests and the PNG reader's fuzz target).
#include <png.h>
#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace velmar::test {

// Palettes and low depths expanded, tRNS made alpha, 16 bits scaled with rounding, passes of
// an interlaced file put together. `channels` receives the samples a pixel. std::runtime_error
// when libpng cannot read the file.
inline std::vector<std::uint8_t> libpngPixels(const std::vector<std::uint8_t>& file,
                                              int& channels) {
    struct Source {
        const std::vector<std::uint8_t>* bytes;
        std::size_t at;
    } source{&file, 0};
    // Errors and warnings are not printed.
    png_structp png = png_create_read_struct(
        PNG_LIBPNG_VER_STRING, nullptr, [](png_structp p, png_const_charp) { png_longjmp(p, 1); },
        [](png_structp, png_const_charp) {});
    png_infop info = png_create_info_struct(png);
    std::vector<std::uint8_t> pixels;
    std::vector<png_bytep> rows;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        throw std::runtime_error("libpng cannot read the file");
    }
    png_set_read_fn(png, &source, [](png_structp p, png_bytep out, png_size_t n) {
        auto* s = static_cast<Source*>(png_get_io_ptr(p));
        if (s->bytes->size() - s->at < n)
            png_error(p, "cut short");
        std::memcpy(out, s->bytes->data() + s->at, n);
        s->at += n;
    });
    png_read_info(png, info);
    png_set_palette_to_rgb(png);
    png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS) != 0)
        png_set_tRNS_to_alpha(png);
    png_set_scale_16(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    channels = png_get_channels(png, info);
    const std::size_t rowBytes = png_get_rowbytes(png, info);
    const std::size_t height = png_get_image_height(png, info);
    pixels.resize(rowBytes * height);
    rows.resize(height);
    for (std::size_t y = 0; y < height; ++y)
        rows[y] = pixels.data() + y * rowBytes;
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return pixels;
}

}  // namespace velmar::test
