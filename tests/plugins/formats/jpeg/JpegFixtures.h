#pragma once

// JPEG files made at test time with libjpeg (baseline, progressive, arithmetic-coded, with
// restart markers, of 1 to 4 components, with metadata), the edits that make the files a
// reader must refuse or bound (cut, damaged, scans repeated, sizes that lie), and the JPEG
// plugin loaded as a host loads it.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
// clang-format off
#include <jpeglib.h>
// clang-format on
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "PluginFiles.h"
#include "WebPFixtures.h"
#include "tessik/ImageView.h"
#include "tessik/ImageViewFactory.h"
#include "tessik/StreamAccessFactory.h"
#include "velmar/OptionMap.h"
#include "velmar/PluginLoader.h"

namespace velmar::test {

// What a JPEG file is made of.
struct JpegSpec {
    int width = 40, height = 24;
    // 1 grey, 3 colour (YCbCr, or RGB with `rgb`), 4 CMYK (YCCK with `ycck`), 2 or 5 an
    // unknown colour space.
    int components = 3;
    bool rgb = false;
    bool ycck = false;
    int quality = 90;
    bool progressive = false;  // libjpeg's simple progression
    bool arithmetic = false;
    unsigned restartInterval = 0;  // MCUs between restart markers; 0: none
    std::string icc, exif, xmp;    // empty: none
};

// Samples of `components` a pixel with gradients and detail, so that every row and column
// differs and lossy coding keeps them close.
inline Bytes samplePattern(int width, int height, int components) {
    Bytes samples(static_cast<std::size_t>(width) * height * components);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < components; ++c) {
                const int value = (x * 255 / (width > 1 ? width - 1 : 1)) * (c % 2 == 0) +
                                  (y * 255 / (height > 1 ? height - 1 : 1)) * (c % 2 == 1) +
                                  ((x / 4 + y / 4) % 2) * 40 * (c == 2);
                samples[(static_cast<std::size_t>(y) * width + x) * components + c] =
                    static_cast<std::uint8_t>(value % 256);
            }
        }
    }
    return samples;
}

// The file libjpeg makes of `samples` (samplePattern when empty) as `spec` says, its EXIF and
// XMP in APP1 segments, its ICC profile in APP2 segments (split as jpeg_write_icc_profile
// splits it).
inline Bytes encodeJpeg(const JpegSpec& spec, Bytes samples = {}) {
    if (samples.empty())
        samples = samplePattern(spec.width, spec.height, spec.components);
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = static_cast<JDIMENSION>(spec.width);
    info.image_height = static_cast<JDIMENSION>(spec.height);
    info.input_components = spec.components;
    info.in_color_space = spec.components == 1   ? JCS_GRAYSCALE
                          : spec.components == 3 ? JCS_RGB
                          : spec.components == 4 ? JCS_CMYK
                                                 : JCS_UNKNOWN;
    jpeg_set_defaults(&info);
    if (spec.rgb)
        jpeg_set_colorspace(&info, JCS_RGB);
    if (spec.ycck)
        jpeg_set_colorspace(&info, JCS_YCCK);
    jpeg_set_quality(&info, spec.quality, TRUE);
    if (spec.progressive)
        jpeg_simple_progression(&info);
    info.arith_code = spec.arithmetic ? TRUE : FALSE;
    info.restart_interval = spec.restartInterval;
    jpeg_start_compress(&info, TRUE);
    if (!spec.exif.empty()) {
        const std::string marker = std::string("Exif\0\0", 6) + spec.exif;
        jpeg_write_marker(&info, JPEG_APP0 + 1, reinterpret_cast<const JOCTET*>(marker.data()),
                          static_cast<unsigned int>(marker.size()));
    }
    if (!spec.xmp.empty()) {
        const std::string marker = std::string("http://ns.adobe.com/xap/1.0/\0", 29) + spec.xmp;
        jpeg_write_marker(&info, JPEG_APP0 + 1, reinterpret_cast<const JOCTET*>(marker.data()),
                          static_cast<unsigned int>(marker.size()));
    }
    if (!spec.icc.empty()) {
        jpeg_write_icc_profile(&info, reinterpret_cast<const JOCTET*>(spec.icc.data()),
                               static_cast<unsigned int>(spec.icc.size()));
    }
    const std::size_t rowBytes = static_cast<std::size_t>(spec.width) * spec.components;
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = samples.data() + info.next_scanline * rowBytes;
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    Bytes file(out, out + size);
    std::free(out);
    return file;
}

// One marker segment of a file: where its 0xFF is and where it ends (for SOS, after the
// entropy-coded data that follows it).
struct Segment {
    int marker;
    std::size_t offset, end;
};

// The marker segments of a well-formed file, in order.
inline std::vector<Segment> segmentsOf(const Bytes& file) {
    std::vector<Segment> segments;
    std::size_t at = 0;
    while (at + 1 < file.size()) {
        if (file[at] != 0xFF)
            throw std::runtime_error("segmentsOf: no marker at " + std::to_string(at));
        const int marker = file[at + 1];
        if (marker == 0xD8 || marker == 0xD9) {
            segments.push_back({marker, at, at + 2});
            at += 2;
            continue;
        }
        std::size_t end = at + 2 + (static_cast<std::size_t>(file[at + 2]) << 8 | file[at + 3]);
        if (marker == 0xDA) {
            // Entropy-coded data: up to a marker that is neither a stuffed zero nor a restart.
            while (end + 1 < file.size() && !(file[end] == 0xFF && file[end + 1] != 0 &&
                                              (file[end + 1] < 0xD0 || file[end + 1] > 0xD7))) {
                ++end;
            }
        }
        segments.push_back({marker, at, end});
        at = end;
    }
    return segments;
}

// `file` with its `scan`th scan (0 first: the SOS segment and its data) repeated `extra`
// more times right after it. Coding the same coefficients again, each repetition decodes to
// the same picture; libjpeg only warns that the progression is odd.
inline Bytes withScanRepeated(const Bytes& file, int scan, int extra) {
    int seen = 0;
    for (const Segment& segment : segmentsOf(file)) {
        if (segment.marker != 0xDA || seen++ != scan)
            continue;
        const Bytes copy(file.begin() + static_cast<long>(segment.offset),
                         file.begin() + static_cast<long>(segment.end));
        Bytes out(file.begin(), file.begin() + static_cast<long>(segment.end));
        for (int i = 0; i < extra; ++i)
            out.insert(out.end(), copy.begin(), copy.end());
        out.insert(out.end(), file.begin() + static_cast<long>(segment.end), file.end());
        return out;
    }
    throw std::runtime_error("withScanRepeated: no such scan");
}

// The number of scans (SOS segments) of a file.
inline int scanCount(const Bytes& file) {
    int count = 0;
    for (const Segment& segment : segmentsOf(file))
        count += segment.marker == 0xDA;
    return count;
}

// `file` whose frame header declares `width` x `height`: the data stays that of the real
// picture, far too little for the declared one.
inline Bytes withDeclaredSize(Bytes file, int width, int height) {
    for (const Segment& segment : segmentsOf(file)) {
        if (segment.marker >= 0xC0 && segment.marker <= 0xCF && segment.marker != 0xC4 &&
            segment.marker != 0xC8 && segment.marker != 0xCC) {
            file[segment.offset + 5] = static_cast<std::uint8_t>(height >> 8);
            file[segment.offset + 6] = static_cast<std::uint8_t>(height);
            file[segment.offset + 7] = static_cast<std::uint8_t>(width >> 8);
            file[segment.offset + 8] = static_cast<std::uint8_t>(width);
            return file;
        }
    }
    throw std::runtime_error("withDeclaredSize: no frame header");
}

// libjpeg's own decode of a grey or colour file with its default settings.
inline Bytes libjpegPixels(const Bytes& file) {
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

// The JPEG plugin, loaded once per test program as the host loads it.
inline const velmar::PluginLibrary& jpegPlugin() {
    static velmar::PluginLoader loader;
    static const auto library = loader.load(pluginPath("velmar-JPEG"));
    return *library;
}

inline std::shared_ptr<tessik::ImageView> openJpeg(const Bytes& file,
                                                   const velmar::OptionMap& options = {}) {
    return jpegPlugin().extractor->createExtractor(tessik::RandomAccessFactory::fromMemory(file),
                                                   "JPEG", options);
}

// Every pixel of `image`, read at once.
inline Bytes pixelsOf(tessik::ImageView& image) {
    Bytes pixels(image.byteCount());
    image.readRegion(tessik::RegionX::createFullRegion(image.shape()), pixels.data());
    return pixels;
}

// A view over `pixels` of `channels` samples: grey, grey and alpha, RGB or RGBA.
inline std::shared_ptr<tessik::ImageView> viewOf(Bytes& pixels, std::uint64_t width,
                                                 std::uint64_t height, std::uint32_t channels) {
    const tessik::DataType type(tessik::PrimitiveTypeId::UNSIGNED_INTEGER, channels, 8);
    auto view =
        tessik::ImageViewFactory::fromBuffer({width, height}, type, pixels.data(), pixels.size());
    auto properties = tessik::ImageProperties::fromDataType(type);
    properties->imageInfo().setInterpretation(
        channels >= 3 ? tessik::ImageInterpretation::RGB : tessik::ImageInterpretation::GRAYSCALE);
    properties->imageInfo().setAlpha(channels == 2 || channels == 4);
    view->setProperties(properties);
    return view;
}

// Mean absolute difference per sample.
inline double meanDifference(const Bytes& a, const Bytes& b) {
    if (a.size() != b.size() || a.empty())
        throw std::runtime_error("meanDifference: sizes differ");
    double sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        sum += std::abs(int{a[i]} - int{b[i]});
    return sum / static_cast<double>(a.size());
}

}  // namespace velmar::test
