/*
 * Decodes a PNG's rows with libpng into 8-bit samples, and turns palette indices into colours with
 * a range check. The constructor points libpng's read callback at the input's SequentialSource,
 * runs setUpDecoding, then fills PngPixelFormat from libpng's updated info and from the PLTE and
 * tRNS tables. Every libpng call goes through run(), which reports a failed step through
 * throwLibpngFailure with the LibpngContext that readInput also writes to. Callers then take rows
 * with readRows (not interlaced) or readImage (interlaced), and readEnd after them.
 */
#include "PngDecoder.h"

#include <fmt/format.h>
#include <cstring>

#include "tessik/Error.h"

namespace velmar::png {

namespace {

constexpr const char* kDecodeFailure = "PNG file cannot be decoded";

// libpng's read callback. The context comes from libpng's error pointer, which ReadStruct sets,
// and the source comes from the io pointer, which png_set_read_fn sets. Every failure leaves
// through png_error, which does not return. A short read is an error because libpng needs exactly
// `count` bytes.
void readInput(png_structp png, png_bytep out, png_size_t count) {
    auto* context = static_cast<LibpngContext*>(png_get_error_ptr(png));
    auto* bytes = static_cast<common::SequentialSource*>(png_get_io_ptr(png));
    std::size_t got = 0;
    try {
        got = bytes->read(out, count);
    } catch (...) {
        // Kept for the caller: an exception must not unwind through libpng.
        context->exception = std::current_exception();
    }
    // The exception is tested before the short read. After a throw `got` is still 0, so without
    // this order the failure would be reported as "file cut short" and the source's exception
    // would be lost.
    if (context->exception)
        png_error(png, "read failed");
    if (got < count)
        png_error(png, "file cut short");
}

// The decoding the extractor gives: see PngPixelFormat.
void setUpDecoding(png_structp png, png_infop info, void*) {
    // Every ancillary chunk but tRNS skipped: libpng neither inflates nor keeps them.
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    // png_read_info reads the chunks up to the first IDAT. The transforms below come after it
    // because they depend on the colour type and bit depth it reads.
    png_read_info(png, info);
    const int type = png_get_color_type(png, info);
    const int depth = png_get_bit_depth(png, info);
    // Palette images stay as one index a pixel, and packing only widens 1, 2 and 4-bit indices to
    // a byte each. No palette expansion is asked of libpng, so every index reaches toPixels and is
    // checked there.
    if (type == PNG_COLOR_TYPE_PALETTE) {
        if (depth < 8)
            png_set_packing(png);
    } else {
        if (type == PNG_COLOR_TYPE_GRAY && depth < 8)
            png_set_expand_gray_1_2_4_to_8(png);
        // tRNS becomes alpha only for grey and RGB images. For a palette image, the constructor
        // puts tRNS's alpha into the palette itself.
        if (png_get_valid(png, info, PNG_INFO_tRNS) != 0)
            png_set_tRNS_to_alpha(png);
    }
    // Rounds to the nearest 8-bit value, where png_set_strip_16 would cut.
    if (depth == 16)
        png_set_scale_16(png);
    // This makes libpng merge the Adam7 passes. png_read_update_info then makes rowbytes and
    // channels describe the transformed rows, which the constructor reads.
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
}

}  // namespace

void PngPixelFormat::toPixels(const std::uint8_t* decoded, std::uint8_t* pixels,
                              std::uint64_t row) const {
    if (!indexed) {
        std::memcpy(pixels, decoded, rowBytes());
        return;
    }
    // The number of colours is the palette's byte count over its entry size. For example, 48 bytes
    // of RGB give 16 colours, so index 16 throws and the message names its column and row.
    const std::uint64_t colours = palette.size() / channels;
    for (std::uint64_t x = 0; x < width; ++x) {
        const std::uint8_t index = decoded[x];
        if (index >= colours) {
            throw tessik::Error(
                fmt::format("PNG file damaged: palette index {} at ({}, {}) is past the {} "
                            "colours of its PLTE chunk",
                            index, x, row, colours));
        }
        std::memcpy(pixels + x * channels, palette.data() + index * channels, channels);
    }
}

// The context becomes libpng's error pointer, which readInput and the error callbacks read back.
// If the info struct fails, the read struct is destroyed here, because the destructor does not run
// for a constructor that throws.
PngDecoder::ReadStruct::ReadStruct(LibpngContext& context) {
    png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, &context, keepLibpngError, keepLibpngWarning);
    if (png == nullptr)
        throw tessik::Error("PNG decoder cannot be created");
    info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        throw tessik::Error("PNG decoder cannot be created");
    }
}

PngDecoder::ReadStruct::~ReadStruct() {
    png_destroy_read_struct(&png, &info, nullptr);
}

PngDecoder::PngDecoder(std::shared_ptr<tessik::RandomAccess> source)
    : m_input(std::move(source)), m_read(m_input.context), m_png(m_read.png), m_info(m_read.info) {
    png_set_read_fn(m_png, &m_input.bytes, readInput);
    run(setUpDecoding, nullptr);

    m_format.width = png_get_image_width(m_png, m_info);
    m_format.height = png_get_image_height(m_png, m_info);
    m_format.interlaced = png_get_interlace_type(m_png, m_info) != PNG_INTERLACE_NONE;
    // These are read after png_read_update_info, so they describe rows after the transforms.
    m_format.decodedRowBytes = png_get_rowbytes(m_png, m_info);
    m_format.channels = png_get_channels(m_png, m_info);
    if (png_get_color_type(m_png, m_info) == PNG_COLOR_TYPE_PALETTE) {
        png_colorp colours = nullptr;
        int count = 0;
        png_get_PLTE(m_png, m_info, &colours, &count);
        png_bytep alpha = nullptr;
        int alphaCount = 0;
        // png_get_tRNS returns 0 when there is no tRNS. The count is then reset so that the
        // palette stays RGB.
        if (png_get_tRNS(m_png, m_info, &alpha, &alphaCount, nullptr) == 0)
            alphaCount = 0;
        m_format.indexed = true;
        // For a palette image, channels becomes the size of a palette entry instead of libpng's
        // single index. decodedRowBytes stays at one byte a pixel.
        m_format.channels = alphaCount > 0 ? 4 : 3;
        for (int i = 0; i < count; ++i) {
            m_format.palette.insert(m_format.palette.end(),
                                    {colours[i].red, colours[i].green, colours[i].blue});
            // Entries past the tRNS table are opaque. For example, 4 alpha values over 10 colours
            // give 255 to indices 4 to 9.
            if (alphaCount > 0)
                m_format.palette.push_back(i < alphaCount ? alpha[i] : 255);
        }
    }
}

void PngDecoder::run(LibpngStep step, void* data) {
    if (!runLibpngStep(m_png, m_info, step, data))
        throwLibpngFailure(m_input.context, kDecodeFailure);
}

void PngDecoder::readRows(std::uint64_t count, std::uint8_t* dst) {
    // The arguments are packed into a struct so that the lambda, which captures nothing, can
    // receive them through run's void* data. Rows are written back to back, decodedRowBytes apart.
    struct Rows {
        std::uint8_t* dst;
        std::uint64_t count;
        std::uint64_t rowBytes;
    } rows{dst, count, m_format.decodedRowBytes};
    run(
        [](png_structp png, png_infop, void* data) {
            const auto& wanted = *static_cast<const Rows*>(data);
            for (std::uint64_t r = 0; r < wanted.count; ++r)
                png_read_row(png, wanted.dst + r * wanted.rowBytes, nullptr);
        },
        &rows);
}

void PngDecoder::readImage(std::uint8_t* dst) {
    // One pointer is made for each row of `dst`, decodedRowBytes apart, so that png_read_image can
    // write every pass into the whole picture.
    std::vector<png_bytep> rows(m_format.height);
    for (std::uint64_t y = 0; y < m_format.height; ++y)
        rows[y] = dst + y * m_format.decodedRowBytes;
    run([](png_structp png, png_infop,
           void* data) { png_read_image(png, static_cast<png_bytepp>(data)); },
        rows.data());
}

void PngDecoder::readEnd() {
    run([](png_structp png, png_infop info, void*) { png_read_end(png, info); }, nullptr);
}

}  // namespace velmar::png
