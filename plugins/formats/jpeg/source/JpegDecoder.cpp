#include "JpegDecoder.h"

#include <fmt/format.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>

#include "JpegDecodeLimits.h"
#include "JpegErrors.h"
#include "JpegLibrary.h"
#include "JpegSource.h"
#include "tessik/Error.h"

namespace velmar::jpeg {

using namespace std::string_view_literals;

// One decompression, released on every path.
struct JpegDecoder::Decompression {
    jpeg_decompress_struct info{};
    JpegErrors errors{};
    JpegSource source{};
    ScanBudget budget{};
    bool created = false;
    JOCTET* icc = nullptr;  // malloc'd by libjpeg
    unsigned int iccLength = 0;
    // Where readScanlines puts its rows.
    std::uint8_t* rows = nullptr;
    std::uint64_t rowCount = 0;

    Decompression() = default;
    Decompression(const Decompression&) = delete;
    Decompression& operator=(const Decompression&) = delete;
    ~Decompression() {
        std::free(icc);
        if (created)
            jpeg_destroy_decompress(&info);
    }
};

namespace {

constexpr std::string_view kExifHeader = "Exif\0\0"sv;
constexpr std::string_view kXmpHeader = "http://ns.adobe.com/xap/1.0/\0"sv;

// libjpeg's working memory besides the coefficient buffer, which its memory limit counts too.
constexpr std::uint64_t kWorkingBytes = 64ull << 20;

// The steps below run under runJpeg: libjpeg calls only, no object with a destructor.

void createAndReadHeader(JpegDecoder::Decompression& d, common::SequentialSource& reader,
                         bool readMetadata) {
    jpeg_create_decompress(&d.info);
    d.created = true;
    useJpegSource(&d.info, d.source, reader);
    if (readMetadata) {
        jpeg_save_markers(&d.info, JPEG_APP0 + 1, 0xFFFF);
        jpeg_save_markers(&d.info, JPEG_APP0 + 2, 0xFFFF);
    }
    jpeg_read_header(&d.info, TRUE);
    if (readMetadata) {
        jpeg_read_icc_profile(&d.info, &d.icc, &d.iccLength);
        // Markers between later scans are passed over: the metadata is the header's.
        jpeg_save_markers(&d.info, JPEG_APP0 + 1, 0);
        jpeg_save_markers(&d.info, JPEG_APP0 + 2, 0);
    }
}

void startDecompress(JpegDecoder::Decompression& d) {
    jpeg_start_decompress(&d.info);
}

void readScanlines(JpegDecoder::Decompression& d) {
    const std::size_t rowBytes = static_cast<std::size_t>(d.info.output_width) *
                                 static_cast<std::size_t>(d.info.output_components);
    for (std::uint64_t r = 0; r < d.rowCount; ++r) {
        JSAMPROW row = d.rows + r * rowBytes;
        jpeg_read_scanlines(&d.info, &row, 1);
    }
}

void finishDecompress(JpegDecoder::Decompression& d) {
    jpeg_finish_decompress(&d.info);
}

// The payload of the first APP1 segment that starts with `header`, without it; none when no
// segment does, or the payload is empty.
std::optional<std::string> app1Payload(const jpeg_decompress_struct& info,
                                       std::string_view header) {
    for (jpeg_saved_marker_ptr marker = info.marker_list; marker != nullptr;
         marker = marker->next) {
        if (marker->marker != JPEG_APP0 + 1 || marker->data_length <= header.size() ||
            std::memcmp(marker->data, header.data(), header.size()) != 0) {
            continue;
        }
        return std::string(reinterpret_cast<const char*>(marker->data) + header.size(),
                           marker->data_length - header.size());
    }
    return std::nullopt;
}

// What a file of `components` components in colour space `space` is, for the refusal.
[[noreturn]] void refuseColourSpace(J_COLOR_SPACE space, int components) {
    if (space == JCS_CMYK || space == JCS_YCCK)
        throw tessik::Error("CMYK and YCCK JPEG files are not supported; convert to RGB first");
    throw tessik::Error(fmt::format(
        "JPEG files of {} colour components (an unknown colour space) are not supported; only "
        "grey (1 component) and YCbCr or RGB (3 components) are",
        components));
}

}  // namespace

JpegDecoder::JpegDecoder(std::shared_ptr<tessik::RandomAccess> source, bool readMetadata)
    : m_reader(source), m_fileBytes(source->size()), m_state(std::make_unique<Decompression>()) {
    useJpegErrors(reinterpret_cast<j_common_ptr>(&m_state->info), m_state->errors);
    readHeader(readMetadata);
}

JpegDecoder::~JpegDecoder() = default;

void JpegDecoder::readHeader(bool readMetadata) {
    Decompression& d = *m_state;
    if (!runJpeg(d.errors, [&] { createAndReadHeader(d, m_reader, readMetadata); }))
        failed(d.errors);
    jpeg_decompress_struct& info = d.info;
    switch (info.jpeg_color_space) {
        case JCS_GRAYSCALE:
            info.out_color_space = JCS_GRAYSCALE;
            break;
        case JCS_YCbCr:
        case JCS_RGB:
            info.out_color_space = JCS_RGB;
            break;
        default:
            refuseColourSpace(info.jpeg_color_space, info.num_components);
    }
    m_width = info.image_width;
    m_height = info.image_height;
    m_channels = info.out_color_space == JCS_GRAYSCALE ? 1 : 3;
    if (!readMetadata)
        return;
    if (d.icc != nullptr)
        m_metadata.icc = std::string(reinterpret_cast<const char*>(d.icc), d.iccLength);
    std::free(d.icc);
    d.icc = nullptr;
    m_metadata.exif = app1Payload(info, kExifHeader);
    m_metadata.xmp = app1Payload(info, kXmpHeader);
}

void JpegDecoder::startDecoding() {
    Decompression& d = *m_state;
    const std::uint64_t needed = coefficientBytes(d.info);
    const std::uint64_t allowed = coefficientBytesAllowed(m_fileBytes);
    if (needed > allowed) {
        throw tessik::Error(fmt::format(
            "JPEG file of {} bytes declares a {} x {} picture of several scans that needs {} "
            "MiB to decode, more than its data can fill (at most {} MiB for this file)",
            m_fileBytes, m_width, m_height, needed >> 20, allowed >> 20));
    }
    // libjpeg's own limit, beyond which it refuses its coefficient buffer: the same bound.
    d.info.mem->max_memory_to_use = static_cast<long>(allowed + kWorkingBytes);
    useScanBudget(&d.info, d.budget);
    if (!runJpeg(d.errors, [&] { startDecompress(d); }))
        failed(d.errors);
    m_started = true;
}

void JpegDecoder::readRows(std::uint64_t count, std::uint8_t* dst) {
    if (!m_started)
        startDecoding();
    Decompression& d = *m_state;
    d.rows = dst;
    d.rowCount = std::min(count, m_height - m_rowsRead);
    if (!runJpeg(d.errors, [&] { readScanlines(d); }))
        failed(d.errors);
    m_rowsRead += d.rowCount;
    // The rest of the file up to its end marker: data that ends early fails here too.
    if (d.rowCount > 0 && m_rowsRead == m_height &&
        !runJpeg(d.errors, [&] { finishDecompress(d); }))
        failed(d.errors);
}

}  // namespace velmar::jpeg
