#pragma once

#include <png.h>
#include <cstdint>
#include <memory>
#include <vector>

#include "LibpngCalls.h"
#include "SequentialSource.h"
#include "tessik/RandomAccess.h"

namespace velmar::png {

// How libpng's decoded rows become the extractor's pixels: 8-bit grey, grey+alpha, RGB or
// RGBA. libpng expands low bit depths, scales 16-bit samples to 8 bits with rounding and
// turns a tRNS colour into alpha; palette images come out of it as one index a pixel, which
// become their colours here, so that an index past the palette is seen (libpng would make it
// black without a word).
struct PngPixelFormat {
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    bool interlaced = false;
    // Samples of one pixel given: 1 grey, 2 grey+alpha, 3 RGB, 4 RGBA.
    std::uint32_t channels = 0;
    // Bytes of one row as libpng decodes it.
    std::uint64_t decodedRowBytes = 0;
    // A palette image: its colours, `channels` bytes each (alpha from tRNS), in index order.
    bool indexed = false;
    std::vector<std::uint8_t> palette;

    std::uint64_t rowBytes() const { return width * channels; }
    // Row `row` as libpng decoded it, as pixels. tessik::Error for an index past the palette.
    void toPixels(const std::uint8_t* decoded, std::uint8_t* pixels, std::uint64_t row) const;
};

// libpng reading one PNG file from its first byte. Construction reads the chunks up to the
// image data and sets the decoding up; rows are then decoded in order. Ancillary chunks
// other than tRNS are skipped unread by libpng (the extractor reads metadata itself), so that
// they cost the decoder no memory. libpng's errors throw tessik::Error "PNG file cannot be
// decoded: {libpng's error}"; an exception of the source passes through as it is.
class PngDecoder {
public:
    explicit PngDecoder(std::shared_ptr<tessik::RandomAccess> source);
    PngDecoder(const PngDecoder&) = delete;
    PngDecoder& operator=(const PngDecoder&) = delete;

    const PngPixelFormat& format() const { return m_format; }
    // The next `count` rows of a file that is not interlaced, as libpng decodes them.
    void readRows(std::uint64_t count, std::uint8_t* dst);
    // Every row of an interlaced file, whose rows come in passes over the whole picture, as
    // libpng decodes them; `dst` holds height × decodedRowBytes bytes.
    void readImage(std::uint8_t* dst);
    // The chunks after the image data, up to IEND.
    void readEnd();

private:
    struct Input {
        explicit Input(std::shared_ptr<tessik::RandomAccess> source) : bytes(std::move(source)) {}
        LibpngContext context;
        common::SequentialSource bytes;
    };

    // libpng's read structure and its info, released on every path, a failed construction
    // of the decoder included.
    class ReadStruct {
    public:
        explicit ReadStruct(LibpngContext& context);
        ~ReadStruct();
        ReadStruct(const ReadStruct&) = delete;
        ReadStruct& operator=(const ReadStruct&) = delete;
        png_structp png = nullptr;
        png_infop info = nullptr;
    };

    void run(LibpngStep step, void* data);

    Input m_input;
    ReadStruct m_read;
    png_structp m_png;
    png_infop m_info;
    PngPixelFormat m_format;
};

}  // namespace velmar::png
