#include "JpegFile.h"

// jpeglib.h needs FILE and size_t declared first.
#include <cstddef>
#include <cstdio>
#include <cstdlib>
// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on
#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <exception>
#include <memory>
#include <string_view>

#include "SourceReader.h"
#include "tessik/Error.h"

namespace velmar::cli {

namespace {

using namespace std::string_view_literals;

// libjpeg's error manager with where to jump back to and the message of the failure. The
// manager comes first, so that libjpeg's pointer to it is a pointer to the whole.
struct JpegErrors {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void onJpegError(j_common_ptr info) {
    auto* errors = reinterpret_cast<JpegErrors*>(info->err);
    (*info->err->format_message)(info, errors->message);
    std::longjmp(errors->jump, 1);
}

// Warnings are not printed. Data that ends early, which libjpeg would make up with grey
// rows, is an error: a cut file must not become a whole-looking picture.
void onJpegMessage(j_common_ptr info, int level) {
    if (level < 0 &&
        (info->err->msg_code == JWRN_JPEG_EOF || info->err->msg_code == JWRN_HIT_MARKER)) {
        onJpegError(info);
    }
}

// libjpeg's source manager over a SourceReader. It comes first, so that libjpeg's pointer to
// it is a pointer to the whole.
struct JpegSource {
    jpeg_source_mgr manager;
    SourceReader* reader;
    std::exception_ptr exception;  // a failure of the source, kept from unwinding libjpeg
};

// The end of the data where libjpeg wants more: warned (an error, see onJpegMessage), then
// an end-of-image marker, as libjpeg's own sources do.
constexpr JOCTET kEndOfImage[] = {0xFF, JPEG_EOI};

boolean fillInput(j_decompress_ptr info) {
    auto* source = reinterpret_cast<JpegSource*>(info->src);
    std::pair<const std::uint8_t*, std::size_t> block{nullptr, 0};
    try {
        block = source->reader->nextBlock();
    } catch (...) {
        source->exception = std::current_exception();
    }
    if (source->exception)
        ERREXIT(info, JERR_FILE_READ);
    if (block.second == 0) {
        WARNMS(info, JWRN_JPEG_EOF);
        source->manager.next_input_byte = kEndOfImage;
        source->manager.bytes_in_buffer = sizeof kEndOfImage;
        return TRUE;
    }
    source->manager.next_input_byte = block.first;
    source->manager.bytes_in_buffer = block.second;
    return TRUE;
}

void skipInput(j_decompress_ptr info, long count) {
    jpeg_source_mgr& manager = *info->src;
    while (count > static_cast<long>(manager.bytes_in_buffer)) {
        count -= static_cast<long>(manager.bytes_in_buffer);
        manager.bytes_in_buffer = 0;
        fillInput(info);
    }
    if (count > 0) {
        manager.next_input_byte += count;
        manager.bytes_in_buffer -= static_cast<std::size_t>(count);
    }
}

void noSourceAction(j_decompress_ptr) {}

// One decompression, released on every path.
struct JpegReading {
    jpeg_decompress_struct info{};
    JpegErrors errors{};
    JpegSource source{};
    bool created = false;
    JOCTET* icc = nullptr;  // malloc'd by libjpeg
    unsigned int iccLength = 0;
    // Where readScanlines puts its rows.
    std::uint8_t* rows = nullptr;
    std::uint64_t rowCount = 0;

    JpegReading() = default;
    JpegReading(const JpegReading&) = delete;
    JpegReading& operator=(const JpegReading&) = delete;
    ~JpegReading() {
        std::free(icc);
        if (created)
            jpeg_destroy_decompress(&info);
    }
};

// Runs one step of libjpeg calls under its error handling; false when libjpeg gave up. The
// steps hold no C++ objects, so that the long jump skips no destructor.
bool jpegStep(JpegReading& reading, void (*step)(JpegReading&)) {
    if (setjmp(reading.errors.jump))
        return false;
    step(reading);
    return true;
}

void readHeader(JpegReading& reading) {
    jpeg_create_decompress(&reading.info);
    reading.created = true;
    reading.info.src = &reading.source.manager;
    jpeg_source_mgr& manager = reading.source.manager;
    manager.init_source = noSourceAction;
    manager.fill_input_buffer = fillInput;
    manager.skip_input_data = skipInput;
    manager.resync_to_restart = jpeg_resync_to_restart;
    manager.term_source = noSourceAction;
    jpeg_save_markers(&reading.info, JPEG_APP0 + 1, 0xFFFF);
    jpeg_save_markers(&reading.info, JPEG_APP0 + 2, 0xFFFF);
    jpeg_read_header(&reading.info, TRUE);
    jpeg_read_icc_profile(&reading.info, &reading.icc, &reading.iccLength);
}

void startDecompress(JpegReading& reading) {
    jpeg_start_decompress(&reading.info);
}

void readScanlines(JpegReading& reading) {
    jpeg_decompress_struct& info = reading.info;
    const std::size_t rowBytes = static_cast<std::size_t>(info.output_width) *
                                 static_cast<std::size_t>(info.output_components);
    for (std::uint64_t r = 0; r < reading.rowCount; ++r) {
        JSAMPROW row = reading.rows + r * rowBytes;
        jpeg_read_scanlines(&info, &row, 1);
    }
}

void finishDecompress(JpegReading& reading) {
    jpeg_finish_decompress(&reading.info);
}

// The payload of the first APP1 marker that starts with `signature`, without it.
std::vector<std::uint8_t> app1Payload(const jpeg_decompress_struct& info,
                                      std::string_view signature) {
    for (jpeg_saved_marker_ptr marker = info.marker_list; marker != nullptr;
         marker = marker->next) {
        if (marker->marker != JPEG_APP0 + 1 || marker->data_length < signature.size() ||
            std::memcmp(marker->data, signature.data(), signature.size()) != 0) {
            continue;
        }
        return {marker->data + signature.size(), marker->data + marker->data_length};
    }
    return {};
}

[[noreturn]] void failed(const JpegReading& reading) {
    if (reading.source.exception)
        std::rethrow_exception(reading.source.exception);
    throw tessik::Error(reading.errors.message);
}

// The rows of one JPEG file, decoded as they are asked for.
class JpegRows final : public RowReader {
public:
    JpegRows(std::shared_ptr<tessik::RandomAccess> source, const HeaderCheck& check)
        : m_source(std::move(source)) {
        JpegReading& reading = *m_reading;
        reading.info.err = jpeg_std_error(&reading.errors.manager);
        reading.errors.manager.error_exit = onJpegError;
        reading.errors.manager.emit_message = onJpegMessage;
        reading.source.reader = &m_source;
        if (!jpegStep(reading, readHeader))
            failed(reading);

        jpeg_decompress_struct& info = reading.info;
        switch (info.jpeg_color_space) {
            case JCS_GRAYSCALE:
                info.out_color_space = JCS_GRAYSCALE;
                break;
            case JCS_YCbCr:
            case JCS_RGB:
                info.out_color_space = JCS_RGB;
                break;
            default:
                throw tessik::Error(
                    "CMYK and YCCK JPEG files are not supported; convert to RGB first");
        }
        m_header = {info.image_width, info.image_height,
                    info.out_color_space == JCS_GRAYSCALE ? 1u : 3u};
        if (check)
            check(m_header);

        // Taken before decoding: finishing the decompression frees the saved markers.
        if (reading.icc != nullptr)
            m_metadata.icc.assign(reading.icc, reading.icc + reading.iccLength);
        m_metadata.exif = app1Payload(info, "Exif\0\0"sv);
        m_metadata.xmp = app1Payload(info, "http://ns.adobe.com/xap/1.0/\0"sv);
        if (!jpegStep(reading, startDecompress))
            failed(reading);
    }

    const PictureHeader& header() const override { return m_header; }
    std::uint64_t rowsRead() const override { return m_rowsRead; }
    PictureMetadata metadata() const override { return m_metadata; }

    void readRows(std::uint64_t count, std::uint8_t* dst) override {
        JpegReading& reading = *m_reading;
        reading.rows = dst;
        reading.rowCount = std::min(count, m_header.height - m_rowsRead);
        if (!jpegStep(reading, readScanlines))
            failed(reading);
        m_rowsRead += reading.rowCount;
        // The rest of the file up to its end marker: data that ends early fails here too.
        if (reading.rowCount > 0 && m_rowsRead == m_header.height &&
            !jpegStep(reading, finishDecompress)) {
            failed(reading);
        }
    }

private:
    SourceReader m_source;
    std::unique_ptr<JpegReading> m_reading = std::make_unique<JpegReading>();
    PictureHeader m_header;
    PictureMetadata m_metadata;
    std::uint64_t m_rowsRead = 0;
};

}  // namespace

std::unique_ptr<RowReader> readJpegRows(std::shared_ptr<tessik::RandomAccess> source,
                                        const HeaderCheck& check) {
    return std::make_unique<JpegRows>(std::move(source), check);
}

}  // namespace velmar::cli
