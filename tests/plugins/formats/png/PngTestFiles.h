#pragma once

// PNG files for the PNG plugin's tests, made and read with libpng and zlib directly: any
// colour type, bit depth, palette and transparency; libpng's own decode of a file; the
// chunks of a file, to edit it (add, damage or cut chunks); and the plugin loaded as a host
// loads it.
#include <png.h>
#include <zlib.h>
#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "LibpngDecode.h"
#include "PluginFiles.h"
#include "WebPFixtures.h"
#include "tessik/ImageView.h"
#include "tessik/StreamAccessFactory.h"
#include "velmar/OptionMap.h"
#include "velmar/PluginLoader.h"

namespace velmar::test {

// The PNG plugin, loaded once for the test program, as a host loads it.
inline const velmar::PluginLibrary& pngPlugin() {
    static velmar::PluginLoader loader;
    static const auto library = loader.load(pluginPath("velmar-PNG"));
    return *library;
}

inline std::shared_ptr<tessik::ImageView> openPng(Bytes file,
                                                  const velmar::OptionMap& options = {}) {
    return pngPlugin().extractor->createExtractor(
        tessik::RandomAccessFactory::fromMemory(std::move(file)), "PNG", options);
}

// Pixels of a region of `view`, packed.
inline Bytes readRegion(tessik::ImageView& view, std::uint64_t x, std::uint64_t y, std::uint64_t w,
                        std::uint64_t h) {
    Bytes out(w * h * view.dataType().byteCount());
    view.readRegion(tessik::RegionX({x, y}, {w, h}), out.data());
    return out;
}

inline Bytes readAll(tessik::ImageView& view) {
    return readRegion(view, 0, 0, view.shape()[0], view.shape()[1]);
}

// A PNG file as stored: any colour type and bit depth, rows packed as PNG packs them
// (samples big-endian, low depths several to a byte).
struct RawPng {
    int width = 1, height = 1;
    int colourType = PNG_COLOR_TYPE_RGB;
    int bitDepth = 8;
    bool interlaced = false;
    Bytes rows;
    std::vector<png_color> palette;         // PLTE
    Bytes paletteAlpha;                     // tRNS of a palette image
    std::optional<png_color_16> colourKey;  // tRNS of a grey or RGB image
};

inline int samplesOf(int colourType) {
    switch (colourType) {
        case PNG_COLOR_TYPE_GRAY:
        case PNG_COLOR_TYPE_PALETTE:
            return 1;
        case PNG_COLOR_TYPE_GRAY_ALPHA:
            return 2;
        case PNG_COLOR_TYPE_RGB:
            return 3;
        default:
            return 4;
    }
}

inline std::size_t rawRowBytes(const RawPng& png) {
    return (static_cast<std::size_t>(png.width) * samplesOf(png.colourType) * png.bitDepth + 7) / 8;
}

// Rows of varied samples for `png`'s size and format; a palette image's indices stay within
// `colours`.
inline Bytes variedRows(const RawPng& png, int colours = 256) {
    Bytes rows(rawRowBytes(png) * static_cast<std::size_t>(png.height));
    std::uint32_t state = 2463534242u;
    for (auto& byte : rows) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        byte = static_cast<std::uint8_t>(state);
    }
    if (png.colourType == PNG_COLOR_TYPE_PALETTE) {
        // Each index reduced below the palette's size, field by field.
        const int perByte = 8 / png.bitDepth;
        const int mask = (1 << png.bitDepth) - 1;
        for (auto& byte : rows) {
            int value = 0;
            for (int i = 0; i < perByte; ++i) {
                const int shift = 8 - png.bitDepth * (i + 1);
                const int index = ((byte >> shift) & mask) % colours;
                value |= index << shift;
            }
            byte = static_cast<std::uint8_t>(value);
        }
    }
    return rows;
}

inline std::vector<png_color> paletteOf(int colours) {
    std::vector<png_color> palette;
    for (int i = 0; i < colours; ++i) {
        palette.push_back({static_cast<png_byte>(i * 37), static_cast<png_byte>(255 - i * 11),
                           static_cast<png_byte>(i * 5 + 3)});
    }
    return palette;
}

inline Bytes writeRawPng(const RawPng& picture) {
    Bytes file;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("libpng refused the fixture");
    }
    png_set_write_fn(
        png, &file,
        [](png_structp p, png_bytep data, png_size_t n) {
            auto* out = static_cast<Bytes*>(png_get_io_ptr(p));
            out->insert(out->end(), data, data + n);
        },
        nullptr);
    // Indices past the palette are written as given: a fixture may be wrong on purpose.
    png_set_check_for_invalid_index(png, 0);
    png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width),
                 static_cast<png_uint_32>(picture.height), picture.bitDepth, picture.colourType,
                 picture.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!picture.palette.empty()) {
        png_set_PLTE(png, info, picture.palette.data(), static_cast<int>(picture.palette.size()));
    }
    if (!picture.paletteAlpha.empty()) {
        png_set_tRNS(png, info, picture.paletteAlpha.data(),
                     static_cast<int>(picture.paletteAlpha.size()), nullptr);
    }
    if (picture.colourKey) {
        png_color_16 key = *picture.colourKey;
        png_set_tRNS(png, info, nullptr, 0, &key);
    }
    png_write_info(png, info);
    const std::size_t rowBytes = rawRowBytes(picture);
    const int passes = png_set_interlace_handling(png);
    for (int pass = 0; pass < passes; ++pass) {
        for (int y = 0; y < picture.height; ++y)
            png_write_row(png, picture.rows.data() + static_cast<std::size_t>(y) * rowBytes);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return file;
}

// The blocks a PNG file's metadata chunks hold, as libpng reads them: iCCP, eXIf, and the
// text of keyword "XML:com.adobe.xmp" (up to a NUL: libpng keeps text as a C string).
inline MetadataChunks libpngMetadata(const Bytes& file) {
    struct Source {
        const Bytes* bytes;
        std::size_t at;
    } source{&file, 0};
    MetadataChunks chunks;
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
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    Bytes row(png_get_rowbytes(png, info));
    for (png_uint_32 y = 0; y < png_get_image_height(png, info); ++y)
        png_read_row(png, row.data(), nullptr);
    png_read_end(png, info);
    png_charp name = nullptr;
    int compression = 0;
    png_bytep profile = nullptr;
    png_uint_32 length = 0;
    if (png_get_iCCP(png, info, &name, &compression, &profile, &length) != 0)
        chunks.iccp.assign(reinterpret_cast<const char*>(profile), length);
    png_bytep exif = nullptr;
    png_uint_32 exifLength = 0;
    if (png_get_eXIf_1(png, info, &exifLength, &exif) != 0)
        chunks.exif.assign(reinterpret_cast<const char*>(exif), exifLength);
    png_textp texts = nullptr;
    int count = 0;
    png_get_text(png, info, &texts, &count);
    for (int i = 0; i < count; ++i) {
        if (std::strcmp(texts[i].key, "XML:com.adobe.xmp") == 0) {
            const bool international = texts[i].compression >= PNG_ITXT_COMPRESSION_NONE;
            chunks.xmp.assign(texts[i].text,
                              international ? texts[i].itxt_length : texts[i].text_length);
        }
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return chunks;
}

// One chunk of a PNG file: its type and payload.
struct Chunk {
    std::string type;
    std::string data;
};

inline std::uint32_t bigEndian32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

// The chunks of a whole PNG file, in order.
inline std::vector<Chunk> chunksOf(const Bytes& file) {
    std::vector<Chunk> chunks;
    for (std::size_t at = 8; at + 12 <= file.size();) {
        const std::uint32_t length = bigEndian32(&file[at]);
        chunks.push_back({std::string(reinterpret_cast<const char*>(&file[at + 4]), 4),
                          std::string(reinterpret_cast<const char*>(&file[at + 8]), length)});
        at += 12 + length;
    }
    return chunks;
}

// A chunk as stored: length, type, payload, CRC (plus `crcChange`, to damage it).
inline Bytes chunkBytes(const Chunk& chunk, std::uint32_t crcChange = 0) {
    Bytes out;
    const auto put32 = [&](std::uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8)
            out.push_back(static_cast<std::uint8_t>(v >> shift));
    };
    put32(static_cast<std::uint32_t>(chunk.data.size()));
    out.insert(out.end(), chunk.type.begin(), chunk.type.end());
    out.insert(out.end(), chunk.data.begin(), chunk.data.end());
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(chunk.type.data()), 4);
    crc = crc32(crc, reinterpret_cast<const Bytef*>(chunk.data.data()),
                static_cast<uInt>(chunk.data.size()));
    put32(static_cast<std::uint32_t>(crc) ^ crcChange);
    return out;
}

inline Bytes assemble(const std::vector<Chunk>& chunks) {
    Bytes file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    for (const auto& chunk : chunks) {
        const Bytes bytes = chunkBytes(chunk);
        file.insert(file.end(), bytes.begin(), bytes.end());
    }
    return file;
}

// `file` with `extra` chunks put before its first chunk of type `before`.
inline Bytes withChunks(const Bytes& file, const std::vector<Chunk>& extra,
                        const std::string& before) {
    std::vector<Chunk> chunks;
    bool placed = false;
    for (const auto& chunk : chunksOf(file)) {
        if (!placed && chunk.type == before) {
            chunks.insert(chunks.end(), extra.begin(), extra.end());
            placed = true;
        }
        chunks.push_back(chunk);
    }
    return assemble(chunks);
}

inline std::string zlibCompressed(const std::string& data) {
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::string out(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                  reinterpret_cast<const Bytef*>(data.data()), static_cast<uLong>(data.size()),
                  Z_BEST_SPEED) != Z_OK) {
        throw std::runtime_error("zlib refused");
    }
    out.resize(size);
    return out;
}

inline std::string zlibInflated(const std::string& data, std::size_t size) {
    std::string out(size, '\0');
    uLongf got = static_cast<uLongf>(size);
    if (uncompress(reinterpret_cast<Bytef*>(out.data()), &got,
                   reinterpret_cast<const Bytef*>(data.data()),
                   static_cast<uLong>(data.size())) != Z_OK) {
        throw std::runtime_error("zlib cannot inflate");
    }
    out.resize(got);
    return out;
}

inline constexpr char kXmpKey[] = "XML:com.adobe.xmp";

// Metadata chunks as writers make them.
inline Chunk iccpChunk(const std::string& profile) {
    return {"iCCP", std::string("icc\0\0", 5) + zlibCompressed(profile)};
}
inline Chunk exifChunk(const std::string& exif) {
    return {"eXIf", exif};
}
inline Chunk itxtChunk(const std::string& keyword, const std::string& text, bool compressed) {
    return {"iTXt", keyword + std::string("\0", 1) + (compressed ? '\1' : '\0') +
                        std::string("\0\0\0", 3) + (compressed ? zlibCompressed(text) : text)};
}
inline Chunk textChunk(const std::string& keyword, const std::string& text) {
    return {"tEXt", keyword + std::string("\0", 1) + text};
}
inline Chunk ztxtChunk(const std::string& keyword, const std::string& text) {
    return {"zTXt", keyword + std::string("\0\0", 2) + zlibCompressed(text)};
}

}  // namespace velmar::test
