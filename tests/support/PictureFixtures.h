#pragma once

// PNG and JPEG files made at test time with libpng and libjpeg, with the metadata a person's
// pictures carry (ICC profile, EXIF, XMP), and readers that give back what such files hold,
// so that the tool's picture input and output are checked against the libraries themselves.
#include <png.h>
// jpeglib.h needs FILE and size_t declared first.
#include <cstddef>
#include <cstdio>
// clang-format off
#include <jpeglib.h>
// clang-format on
#include <webp/mux.h>
#include <csetjmp>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "WebPFixtures.h"

namespace velmar::test {

// A small ICC profile libpng accepts: the header of a display ("mntr") profile of the colour
// space `space` ("RGB " or "GRAY"), PCS XYZ under D50, and one copyright tag of 200 letters
// that do not compress away (libpng takes no iCCP chunk shorter than 92 bytes).
inline std::string iccProfile(const char* space = "RGB ") {
    constexpr std::uint32_t kTextLength = 200;
    constexpr std::uint32_t kSize = 144 + 8 + kTextLength;
    std::string profile(kSize, '\0');
    const auto put32 = [&](std::size_t at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i)
            profile[at + static_cast<std::size_t>(i)] = static_cast<char>(value >> (24 - 8 * i));
    };
    put32(0, kSize);
    put32(8, 0x02100000);  // version 2.1
    profile.replace(12, 4, "mntr");
    profile.replace(16, 4, space);
    profile.replace(20, 4, "XYZ ");
    profile.replace(36, 4, "acsp");
    put32(68, 0x0000F6D6);  // D50 in s15Fixed16
    put32(72, 0x00010000);
    put32(76, 0x0000D32D);
    put32(128, 1);  // one tag: 'cprt' at 144, of type 'text'
    profile.replace(132, 4, "cprt");
    put32(136, 144);
    put32(140, 8 + kTextLength);
    profile.replace(144, 4, "text");
    std::uint32_t state = 12345;
    for (std::uint32_t i = 0; i < kTextLength; ++i) {
        state = state * 1103515245u + 12345u;
        profile[152 + i] = static_cast<char>('A' + (state >> 16) % 26);
    }
    return profile;
}

// An EXIF block (big-endian TIFF) whose one tag is the orientation, 6 meaning "turn 90°
// clockwise to show".
inline std::string exifWithOrientation(std::uint16_t orientation) {
    const unsigned char tiff[] = {'M',
                                  'M',
                                  0,
                                  42,
                                  0,
                                  0,
                                  0,
                                  8,  // header, first IFD at 8
                                  0,
                                  1,  // one entry
                                  0x01,
                                  0x12,
                                  0,
                                  3,
                                  0,
                                  0,
                                  0,
                                  1,  // Orientation, SHORT, 1
                                  static_cast<unsigned char>(orientation >> 8),
                                  static_cast<unsigned char>(orientation),
                                  0,
                                  0,
                                  0,
                                  0,
                                  0,
                                  0};  // no next IFD
    return std::string(reinterpret_cast<const char*>(tiff), sizeof tiff);
}

inline std::string xmpPacket() {
    return "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/"
           "02/22-rdf-syntax-ns#\"><rdf:Description xmlns:dc=\"http://purl.org/dc/elements/1.1/"
           "\" dc:format=\"image/png\"/></rdf:RDF></x:xmpmeta>";
}

// What a PNG file is made of, or holds.
struct PngPicture {
    int width = 0, height = 0;
    int channels = 3;  // 1 grey, 2 grey+alpha, 3 RGB, 4 RGBA
    int bitDepth = 8;  // 8, or 16 with samples big-endian as PNG stores them
    Bytes samples;     // row after row
    MetadataChunks metadata{};
    bool metadataAfterImage = false;  // EXIF and XMP after IDAT (the ICC profile cannot be)
    bool interlaced = false;          // Adam7: the rows come in seven passes over the picture
};

namespace detail {

inline int pngColourType(int channels) {
    static const int kTypes[] = {0, PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY_ALPHA,
                                 PNG_COLOR_TYPE_RGB, PNG_COLOR_TYPE_RGB_ALPHA};
    return kTypes[channels];
}

// eXIf and the XMP text chunk into `info`.
inline void setExifAndXmp(png_structp png, png_infop info, const MetadataChunks& metadata,
                          png_text& text) {
    if (!metadata.exif.empty()) {
        png_set_eXIf_1(png, info, static_cast<png_uint_32>(metadata.exif.size()),
                       reinterpret_cast<png_bytep>(const_cast<char*>(metadata.exif.data())));
    }
    if (!metadata.xmp.empty()) {
        text.compression = PNG_ITXT_COMPRESSION_NONE;
        text.key = const_cast<char*>("XML:com.adobe.xmp");
        text.text = const_cast<char*>(metadata.xmp.c_str());
        png_set_text(png, info, &text, 1);
    }
}

}  // namespace detail

// A PNG file of the picture, with its metadata.
inline Bytes makePng(const PngPicture& picture) {
    Bytes file;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_infop end = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        png_destroy_info_struct(png, &end);
        throw std::runtime_error("libpng refused the fixture");
    }
    png_set_write_fn(
        png, &file,
        [](png_structp p, png_bytep data, png_size_t n) {
            auto* out = static_cast<Bytes*>(png_get_io_ptr(p));
            out->insert(out->end(), data, data + n);
        },
        nullptr);
    png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width),
                 static_cast<png_uint_32>(picture.height), picture.bitDepth,
                 detail::pngColourType(picture.channels),
                 picture.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    const MetadataChunks& m = picture.metadata;
    if (!m.iccp.empty()) {
        png_set_iCCP(png, info, "profile", PNG_COMPRESSION_TYPE_BASE,
                     reinterpret_cast<png_const_bytep>(m.iccp.data()),
                     static_cast<png_uint_32>(m.iccp.size()));
    }
    png_text text{};
    detail::setExifAndXmp(png, picture.metadataAfterImage ? end : info, m, text);
    png_write_info(png, info);
    const std::size_t rowBytes =
        static_cast<std::size_t>(picture.width) * picture.channels * (picture.bitDepth / 8);
    // Each pass of an interlaced file is handed every row; libpng keeps the pass's pixels.
    const int passes = png_set_interlace_handling(png);
    for (int pass = 0; pass < passes; ++pass) {
        for (int y = 0; y < picture.height; ++y)
            png_write_row(png, picture.samples.data() + static_cast<std::size_t>(y) * rowBytes);
    }
    png_write_end(png, end);
    png_destroy_info_struct(png, &end);
    png_destroy_write_struct(&png, &info);
    return file;
}

// What a PNG file holds, as libpng reads it (8 or 16 bits as stored, palettes expanded).
inline PngPicture readPngFile(const Bytes& file) {
    struct Source {
        const Bytes* bytes;
        std::size_t at;
    } source{&file, 0};
    PngPicture picture;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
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
    png_read_update_info(png, info);
    picture.width = static_cast<int>(png_get_image_width(png, info));
    picture.height = static_cast<int>(png_get_image_height(png, info));
    picture.channels = png_get_channels(png, info);
    picture.bitDepth = png_get_bit_depth(png, info);
    const std::size_t rowBytes = png_get_rowbytes(png, info);
    picture.samples.resize(rowBytes * static_cast<std::size_t>(picture.height));
    for (int y = 0; y < picture.height; ++y)
        png_read_row(png, picture.samples.data() + static_cast<std::size_t>(y) * rowBytes, nullptr);
    png_read_end(png, info);
    png_charp name = nullptr;
    int compression = 0;
    png_bytep profile = nullptr;
    png_uint_32 length = 0;
    if (png_get_iCCP(png, info, &name, &compression, &profile, &length) != 0)
        picture.metadata.iccp.assign(reinterpret_cast<const char*>(profile), length);
    png_bytep exif = nullptr;
    png_uint_32 exifLength = 0;
    if (png_get_eXIf_1(png, info, &exifLength, &exif) != 0)
        picture.metadata.exif.assign(reinterpret_cast<const char*>(exif), exifLength);
    png_textp texts = nullptr;
    int count = 0;
    png_get_text(png, info, &texts, &count);
    for (int i = 0; i < count; ++i) {
        if (std::strcmp(texts[i].key, "XML:com.adobe.xmp") == 0)
            picture.metadata.xmp = texts[i].text;
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return picture;
}

// A JPEG picture: samples of `components` (1 grey, 3 RGB, 4 CMYK) 8-bit values a pixel.
struct JpegPicture {
    int width = 0, height = 0;
    int components = 3;
    Bytes samples;
    MetadataChunks metadata{};
    int quality = 90;
};

// A baseline JPEG file of the picture, its ICC profile in APP2, EXIF and XMP in APP1.
inline Bytes makeJpeg(const JpegPicture& picture) {
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = static_cast<JDIMENSION>(picture.width);
    info.image_height = static_cast<JDIMENSION>(picture.height);
    info.input_components = picture.components;
    info.in_color_space = picture.components == 1   ? JCS_GRAYSCALE
                          : picture.components == 4 ? JCS_CMYK
                                                    : JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, picture.quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    const MetadataChunks& m = picture.metadata;
    if (!m.exif.empty()) {
        const std::string marker = std::string("Exif\0\0", 6) + m.exif;
        jpeg_write_marker(&info, JPEG_APP0 + 1, reinterpret_cast<const JOCTET*>(marker.data()),
                          static_cast<unsigned int>(marker.size()));
    }
    if (!m.xmp.empty()) {
        const std::string marker = std::string("http://ns.adobe.com/xap/1.0/\0", 29) + m.xmp;
        jpeg_write_marker(&info, JPEG_APP0 + 1, reinterpret_cast<const JOCTET*>(marker.data()),
                          static_cast<unsigned int>(marker.size()));
    }
    if (!m.iccp.empty()) {
        jpeg_write_icc_profile(&info, reinterpret_cast<const JOCTET*>(m.iccp.data()),
                               static_cast<unsigned int>(m.iccp.size()));
    }
    const std::size_t rowBytes = static_cast<std::size_t>(picture.width) * picture.components;
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(picture.samples.data() + info.next_scanline * rowBytes);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    Bytes file(out, out + size);
    std::free(out);
    return file;
}

// libjpeg's own decode of a JPEG file with its default settings: grey or RGB samples.
inline Bytes libjpegDecode(const Bytes& file) {
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, file.data(), static_cast<unsigned long>(file.size()));
    jpeg_read_header(&info, TRUE);
    info.out_color_space = info.num_components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_start_decompress(&info);
    const std::size_t rowBytes = static_cast<std::size_t>(info.output_width) *
                                 static_cast<std::size_t>(info.output_components);
    Bytes samples(rowBytes * info.output_height);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = samples.data() + info.output_scanline * rowBytes;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return samples;
}

// The payload of chunk `id` ("ICCP", "EXIF", "XMP ") of a WebP file; empty when absent.
inline std::string webpChunk(const Bytes& file, const char* id) {
    const WebPData data = {file.data(), file.size()};
    WebPMux* mux = WebPMuxCreate(&data, 0);
    if (mux == nullptr)
        throw std::runtime_error("not a WebP file");
    WebPData chunk = {nullptr, 0};
    std::string payload;
    if (WebPMuxGetChunk(mux, id, &chunk) == WEBP_MUX_OK)
        payload.assign(reinterpret_cast<const char*>(chunk.bytes), chunk.size);
    WebPMuxDelete(mux);
    return payload;
}

// RGB samples of the pattern picture (rgbaPattern without its alpha).
inline Bytes rgbPattern(int w, int h) {
    const Bytes rgba = rgbaPattern(w, h, false);
    Bytes rgb;
    for (std::size_t i = 0; i < rgba.size(); i += 4)
        rgb.insert(rgb.end(), rgba.begin() + static_cast<long>(i),
                   rgba.begin() + static_cast<long>(i) + 3);
    return rgb;
}

}  // namespace velmar::test
