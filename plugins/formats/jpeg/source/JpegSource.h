#pragma once

#include "JpegLibrary.h"
#include "SequentialSource.h"

namespace velmar::jpeg {

// libjpeg's source manager over a SequentialSource, a block at a time. A source that cannot
// be read ends the libjpeg call (its exception is kept, see JpegErrors.h); the end of the data
// where libjpeg wants more is warned about (an error, see JpegErrors.h). The manager comes
// first, so that libjpeg's pointer to it is a pointer to the whole.
struct JpegSource {
    jpeg_source_mgr manager;
    common::SequentialSource* reader;
};

// Makes `info` read from `source`, which reads from `reader`; both outlive the decompression.
void useJpegSource(j_decompress_ptr info, JpegSource& source, common::SequentialSource& reader);

}  // namespace velmar::jpeg
