/*
 * Feeds libjpeg from a SequentialSource one block at a time. useJpegSource fills the manager's
 * callbacks and points info->src at it. fillInput then hands libjpeg each next block and skipInput
 * passes over bytes across blocks. A reader exception is stored in the error state and the call is
 * aborted, since it cannot unwind through libjpeg's C frames.
 */
#include "JpegSource.h"

#include "JpegErrors.h"

namespace velmar::jpeg {

namespace {

// What libjpeg's own sources give where the data ends: an end-of-image marker.
constexpr JOCTET kEndOfImage[] = {0xFF, JPEG_EOI};

boolean fillInput(j_decompress_ptr info) {
    // This cast is valid only because the manager is JpegSource's first member.
    auto* source = reinterpret_cast<JpegSource*>(info->src);
    std::pair<const std::uint8_t*, std::size_t> block{nullptr, 0};
    try {
        block = source->reader->nextBlock();
    } catch (...) {
        jpegErrors(reinterpret_cast<j_common_ptr>(info)).exception = std::current_exception();
    }
    // This checks the stored exception rather than a local flag, so the abort goes through
    // abortJpeg with the exception kept.
    if (jpegErrors(reinterpret_cast<j_common_ptr>(info)).exception)
        abortJpeg(reinterpret_cast<j_common_ptr>(info));
    if (block.second == 0) {
        WARNMS(info, JWRN_JPEG_EOF);
        // Two fake bytes (FF D9) let libjpeg end the image instead of waiting for data. It returns
        // TRUE as if data had arrived.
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
    // With 100 bytes buffered and count 250, it drops the 100, refills, then advances 150 into the
    // new block.
    while (count > static_cast<long>(manager.bytes_in_buffer)) {
        count -= static_cast<long>(manager.bytes_in_buffer);
        manager.bytes_in_buffer = 0;
        fillInput(info);
    }
    // A count of zero or less leaves the buffer as it is.
    if (count > 0) {
        manager.next_input_byte += count;
        manager.bytes_in_buffer -= static_cast<std::size_t>(count);
    }
}

void noSourceAction(j_decompress_ptr) {}

}  // namespace

void useJpegSource(j_decompress_ptr info, JpegSource& source, common::SequentialSource& reader) {
    source.reader = &reader;
    source.manager.init_source = noSourceAction;
    source.manager.fill_input_buffer = fillInput;
    source.manager.skip_input_data = skipInput;
    source.manager.resync_to_restart = jpeg_resync_to_restart;
    source.manager.term_source = noSourceAction;
    source.manager.next_input_byte = nullptr;
    // With no bytes buffered, libjpeg's first read calls fillInput.
    source.manager.bytes_in_buffer = 0;
    info->src = &source.manager;
}

}  // namespace velmar::jpeg
