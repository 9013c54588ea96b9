#pragma once

#include <vector>

#include "JpegLibrary.h"
#include "tessik/StreamAccess.h"

namespace velmar::jpeg {

// libjpeg's destination manager over a tessik::StreamAccess: the coded bytes go to the stream
// a block at a time as libjpeg makes them. A write that fails, or takes fewer bytes than it was
// given, ends the libjpeg call with the stream's exception or a tessik::Error (kept, see
// JpegErrors.h). The manager comes first, so that libjpeg's pointer to it is a pointer to the
// whole.
struct JpegDestination {
    jpeg_destination_mgr manager;
    tessik::StreamAccess* stream;
    std::vector<JOCTET> buffer;
};

// Makes `info` write to `destination`, which writes to `stream`; both outlive the compression.
void useJpegDestination(j_compress_ptr info, JpegDestination& destination,
                        tessik::StreamAccess& stream);

}  // namespace velmar::jpeg
