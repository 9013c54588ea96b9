/*
 * Buffers libjpeg's coded output in one 64 KiB block and passes each full block, then the filled
 * part of the last, to the stream; a failed write is kept in the error manager and ends the
 * libjpeg call by a jump.
 */
#include "JpegDestination.h"

#include <fmt/format.h>

#include "JpegErrors.h"
#include "tessik/Error.h"

namespace velmar::jpeg {

namespace {

constexpr std::size_t kBlockBytes = 1 << 16;

JpegDestination& destinationOf(j_compress_ptr info) {
    // Valid because the manager is the struct's first member.
    return *reinterpret_cast<JpegDestination*>(info->dest);
}

void startBlock(JpegDestination& destination) {
    destination.manager.next_output_byte = destination.buffer.data();
    destination.manager.free_in_buffer = destination.buffer.size();
}

// The first `count` bytes of the block to the stream.
void writeBlock(j_compress_ptr info, std::size_t count) {
    JpegDestination& destination = destinationOf(info);
    try {
        const std::uint64_t written = destination.stream->write(count, destination.buffer.data());
        if (written != count) {
            throw tessik::Error(fmt::format(
                "Cannot write the JPEG file: the output took {} of {} bytes", written, count));
        }
    } catch (...) {
        // The jump is made only after the catch block has ended, as abortJpeg may not be called
        // from inside one.
        jpegErrors(reinterpret_cast<j_common_ptr>(info)).exception = std::current_exception();
    }
    if (jpegErrors(reinterpret_cast<j_common_ptr>(info)).exception)
        abortJpeg(reinterpret_cast<j_common_ptr>(info));
}

void initDestination(j_compress_ptr info) {
    startBlock(destinationOf(info));
}

// libjpeg filled the block: all of it goes out, whatever free_in_buffer says.
boolean emptyOutput(j_compress_ptr info) {
    writeBlock(info, destinationOf(info).buffer.size());
    startBlock(destinationOf(info));
    // TRUE tells libjpeg the block was emptied and it can go on writing into it.
    return TRUE;
}

void termDestination(j_compress_ptr info) {
    JpegDestination& destination = destinationOf(info);
    // Only the filled part goes out: with 1000 bytes still free, 64536 of the 65536 are written.
    writeBlock(info, destination.buffer.size() - destination.manager.free_in_buffer);
}

}  // namespace

void useJpegDestination(j_compress_ptr info, JpegDestination& destination,
                        tessik::StreamAccess& stream) {
    destination.stream = &stream;
    // Sized here, before libjpeg calls init_destination, which points the manager at this buffer.
    destination.buffer.resize(kBlockBytes);
    destination.manager.init_destination = initDestination;
    destination.manager.empty_output_buffer = emptyOutput;
    destination.manager.term_destination = termDestination;
    info->dest = &destination.manager;
}

}  // namespace velmar::jpeg
