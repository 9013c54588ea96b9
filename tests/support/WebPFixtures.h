#pragma once

// WebP files made at test time with libwebp's encoder and mux libraries, so that every
// behaviour can be tested on a bare clone: lossy, lossless, with or without alpha, any size,
// with ICCP/EXIF/XMP chunks, animated, cut short.
#include <webp/encode.h>
#include <webp/mux.h>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmar::test {

using Bytes = std::vector<std::uint8_t>;

// A w × h picture of 4 samples per pixel (RGBA) with smooth gradients and some detail, so
// that lossy coding keeps it recognisable and every row and column differs. With
// `alphaPattern`, alpha varies too; otherwise it is 255.
inline Bytes rgbaPattern(int w, int h, bool alphaPattern) {
    Bytes pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = &pixels[(static_cast<std::size_t>(y) * w + x) * 4];
            p[0] = static_cast<std::uint8_t>(x * 255 / (w > 1 ? w - 1 : 1));
            p[1] = static_cast<std::uint8_t>(y * 255 / (h > 1 ? h - 1 : 1));
            p[2] = static_cast<std::uint8_t>(((x / 4 + y / 4) % 2) * 160 + (x * y) % 64);
            p[3] = alphaPattern ? static_cast<std::uint8_t>(255 - (x + 2 * y) % 256) : 255;
        }
    }
    return pixels;
}

// Pictures other than the pattern: each one a case a reader or an encoder treats apart.
// Red, green and blue equal (grey-looking); 4 colours (lossless coding makes it a palette).
inline Bytes greyPattern(int w, int h) {
    Bytes pixels = rgbaPattern(w, h, false);
    for (std::size_t i = 0; i < pixels.size(); i += 4)
        pixels[i] = pixels[i + 1] = pixels[i + 2] =
            static_cast<std::uint8_t>((pixels[i] + pixels[i + 1] + pixels[i + 2]) / 3);
    return pixels;
}

inline Bytes fewColours(int w, int h) {
    static const std::uint8_t kColours[4][3] = {
        {200, 30, 40}, {20, 180, 60}, {30, 40, 220}, {240, 240, 240}};
    Bytes pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const std::uint8_t* colour = kColours[(x / 3 + y / 2) % 4];
            std::uint8_t* p = &pixels[(static_cast<std::size_t>(y) * w + x) * 4];
            p[0] = colour[0];
            p[1] = colour[1];
            p[2] = colour[2];
            p[3] = 255;
        }
    }
    return pixels;
}

// Noise that no coding compresses much, for files larger than a reader's blocks. With
// `alpha`, alpha is noise too.
inline Bytes noisePattern(int w, int h, bool alpha) {
    Bytes pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
    std::uint32_t state = 2463534242u;
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        pixels[i] = (i % 4 == 3 && !alpha) ? 255 : static_cast<std::uint8_t>(state >> 24);
    }
    return pixels;
}

struct EncodeSettings {
    bool lossless = true;
    bool alpha = false;  // keep an alpha channel (a pattern that is not all opaque)
    float quality = 75;
    int method = 4;
    int alphaFilter = 1;           // lossy alpha: 0 none, 1 fast, 2 best
    bool alphaCompression = true;  // lossy alpha: false stores it raw
    // Lossy coding tools, libwebp's defaults unless set.
    std::optional<int> segments{}, partitions{}, filterType{}, filterSharpness{}, filterStrength{};
    std::optional<int> nearLossless{};  // lossless: 100 is off
};

// The file libwebp's encoder makes of `picture` with `config`, collected in memory; the
// picture is freed. std::nullopt when libwebp refuses.
inline std::optional<Bytes> encodeInMemory(const WebPConfig& config, WebPPicture& picture) {
    WebPMemoryWriter writer;
    WebPMemoryWriterInit(&writer);
    picture.writer = WebPMemoryWrite;
    picture.custom_ptr = &writer;
    const bool ok = WebPEncode(&config, &picture) != 0;
    WebPPictureFree(&picture);
    std::optional<Bytes> out;
    if (ok)
        out.emplace(writer.mem, writer.mem + writer.size);
    WebPMemoryWriterClear(&writer);
    return out;
}

// Encodes `rgba` (w × h, 4 samples per pixel) with libwebp; alpha is dropped unless asked.
inline Bytes encodeWebP(const Bytes& rgba, int w, int h, const EncodeSettings& settings = {}) {
    WebPConfig config;
    WebPPicture picture;
    if (!WebPConfigInit(&config) || !WebPPictureInit(&picture))
        throw std::runtime_error("libwebp version mismatch");
    config.lossless = settings.lossless ? 1 : 0;
    config.quality = settings.quality;
    config.method = settings.method;
    config.alpha_filtering = settings.alphaFilter;
    config.alpha_compression = settings.alphaCompression ? 1 : 0;
    const std::pair<int*, const std::optional<int>*> tools[] = {
        {&config.segments, &settings.segments},
        {&config.partitions, &settings.partitions},
        {&config.filter_type, &settings.filterType},
        {&config.filter_sharpness, &settings.filterSharpness},
        {&config.filter_strength, &settings.filterStrength},
        {&config.near_lossless, &settings.nearLossless}};
    for (const auto& [field, value] : tools) {
        if (value->has_value())
            *field = **value;
    }
    picture.use_argb = 1;
    picture.width = w;
    picture.height = h;
    Bytes pixels = rgba;
    if (!settings.alpha) {
        for (std::size_t i = 3; i < pixels.size(); i += 4)
            pixels[i] = 255;
    }
    if (WebPPictureImportRGBA(&picture, pixels.data(), w * 4) == 0) {
        WebPPictureFree(&picture);
        throw std::runtime_error("libwebp refused to encode the fixture");
    }
    auto out = encodeInMemory(config, picture);
    if (!out)
        throw std::runtime_error("libwebp refused to encode the fixture");
    return *out;
}

// The common case: a w × h pattern picture.
inline Bytes makeWebP(int w, int h, const EncodeSettings& settings = {}) {
    return encodeWebP(rgbaPattern(w, h, settings.alpha), w, h, settings);
}

// Metadata chunks to add to a still image; an empty payload adds no chunk.
struct MetadataChunks {
    std::string iccp, exif, xmp;
};

// The file libwebp's mux library assembles from `file` after `edit` (true when the mux
// accepted it) has changed it; std::runtime_error `refusal` when the mux refuses.
template <typename Edit>
Bytes remuxed(const Bytes& file, Edit edit, const char* refusal) {
    const WebPData input = {file.data(), file.size()};
    WebPMux* mux = WebPMuxCreate(&input, 1);
    if (mux == nullptr)
        throw std::runtime_error("mux cannot read the fixture");
    WebPData assembled = {nullptr, 0};
    const bool ok = edit(mux) && WebPMuxAssemble(mux, &assembled) == WEBP_MUX_OK;
    WebPMuxDelete(mux);
    Bytes out(assembled.bytes, assembled.bytes + assembled.size);
    WebPDataClear(&assembled);
    if (!ok)
        throw std::runtime_error(refusal);
    return out;
}

// The image with the chunks added, assembled by libwebp's mux library (an extended file).
inline Bytes withMetadata(const Bytes& image, const MetadataChunks& chunks) {
    return remuxed(
        image,
        [&](WebPMux* mux) {
            const std::pair<const char*, const std::string*> table[] = {
                {"ICCP", &chunks.iccp}, {"EXIF", &chunks.exif}, {"XMP ", &chunks.xmp}};
            for (const auto& [id, payload] : table) {
                if (payload->empty())
                    continue;
                const WebPData data = {reinterpret_cast<const std::uint8_t*>(payload->data()),
                                       payload->size()};
                if (WebPMuxSetChunk(mux, id, &data, 1) != WEBP_MUX_OK)
                    return false;
            }
            return true;
        },
        "mux refused the fixture's chunks");
}

// An animation of `frames` pictures of w × h (each a shifted pattern), `durationMs` each.
inline Bytes makeAnimatedWebP(int w, int h, int frames, int durationMs = 100,
                              bool lossless = true) {
    WebPAnimEncoderOptions options;
    if (!WebPAnimEncoderOptionsInit(&options))
        throw std::runtime_error("libwebp version mismatch");
    WebPAnimEncoder* encoder = WebPAnimEncoderNew(w, h, &options);
    WebPConfig config;
    WebPConfigInit(&config);
    config.lossless = lossless ? 1 : 0;
    bool ok = encoder != nullptr;
    for (int i = 0; ok && i < frames; ++i) {
        WebPPicture picture;
        WebPPictureInit(&picture);
        picture.use_argb = 1;
        picture.width = w;
        picture.height = h;
        Bytes pixels = rgbaPattern(w, h, false);
        for (std::size_t p = 0; p < pixels.size(); p += 4)
            pixels[p] = static_cast<std::uint8_t>(pixels[p] + 40 * i);
        ok = WebPPictureImportRGBA(&picture, pixels.data(), w * 4) != 0 &&
             WebPAnimEncoderAdd(encoder, &picture, i * durationMs, &config) != 0;
        WebPPictureFree(&picture);
    }
    WebPData assembled = {nullptr, 0};
    ok = ok && WebPAnimEncoderAdd(encoder, nullptr, frames * durationMs, nullptr) != 0 &&
         WebPAnimEncoderAssemble(encoder, &assembled) != 0;
    WebPAnimEncoderDelete(encoder);
    Bytes out(assembled.bytes, assembled.bytes + assembled.size);
    WebPDataClear(&assembled);
    if (!ok)
        throw std::runtime_error("libwebp refused to encode the animated fixture");
    return out;
}

// An animation of two 8 x 8 frames on a canvas of side x side: a small file that declares a
// large picture.
inline Bytes animationOnACanvas(int side) {
    return remuxed(
        makeAnimatedWebP(8, 8, 2),
        [&](WebPMux* mux) { return WebPMuxSetCanvasSize(mux, side, side) == WEBP_MUX_OK; },
        "mux refused the canvas size");
}

// The first `size` bytes of a file: a download or a copy cut short.
inline Bytes truncated(const Bytes& file, std::size_t size) {
    return Bytes(file.begin(), file.begin() + static_cast<long>(std::min(size, file.size())));
}

}  // namespace velmar::test
