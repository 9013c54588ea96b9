#include "JpegFile.h"

// jpeglib.h needs FILE and size_t declared first.
#include <cstddef>
#include <cstdio>
#include <cstdlib>
// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on
#include <csetjmp>
#include <cstring>
#include <memory>
#include <string_view>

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

// One decompression, released on every path.
struct JpegReading {
    jpeg_decompress_struct info{};
    JpegErrors errors{};
    bool created = false;
    const std::vector<std::uint8_t>* bytes = nullptr;
    Pixels* pixels = nullptr;
    JOCTET* icc = nullptr;  // malloc'd by libjpeg
    unsigned int iccLength = 0;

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
    jpeg_mem_src(&reading.info, reading.bytes->data(),
                 static_cast<unsigned long>(reading.bytes->size()));
    jpeg_save_markers(&reading.info, JPEG_APP0 + 1, 0xFFFF);
    jpeg_save_markers(&reading.info, JPEG_APP0 + 2, 0xFFFF);
    jpeg_read_header(&reading.info, TRUE);
    jpeg_read_icc_profile(&reading.info, &reading.icc, &reading.iccLength);
}

void readPixels(JpegReading& reading) {
    jpeg_decompress_struct& info = reading.info;
    jpeg_start_decompress(&info);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = reading.pixels->row(info.output_scanline);
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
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
    throw tessik::Error(reading.errors.message);
}

}  // namespace

Picture readJpeg(const std::vector<std::uint8_t>& bytes, const HeaderCheck& check) {
    JpegReading reading;
    reading.info.err = jpeg_std_error(&reading.errors.manager);
    reading.errors.manager.error_exit = onJpegError;
    reading.errors.manager.emit_message = onJpegMessage;
    reading.bytes = &bytes;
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
            throw tessik::Error("CMYK and YCCK JPEG files are not supported; convert to RGB first");
    }
    const PictureHeader header{info.image_width, info.image_height,
                               info.out_color_space == JCS_GRAYSCALE ? 1u : 3u};
    if (check)
        check(header);

    // Taken before decoding: finishing the decompression frees the saved markers.
    PictureMetadata metadata;
    if (reading.icc != nullptr)
        metadata.icc.assign(reading.icc, reading.icc + reading.iccLength);
    metadata.exif = app1Payload(info, "Exif\0\0"sv);
    metadata.xmp = app1Payload(info, "http://ns.adobe.com/xap/1.0/\0"sv);

    Picture picture{Pixels(header.width, header.height, header.channels), std::move(metadata)};
    reading.pixels = &picture.pixels;
    if (!jpegStep(reading, readPixels))
        failed(reading);
    return picture;
}

}  // namespace velmar::cli
