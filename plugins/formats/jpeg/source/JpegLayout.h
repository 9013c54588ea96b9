#pragma once

#include <memory>

#include "tessik/FileLayoutExtension.h"
#include "tessik/RandomAccess.h"

namespace velmar::jpeg {

// Most marker segments a layout lists: far more than a file that decodes holds (its scans are
// bounded, see JpegDecodeLimits.h), so that the list stays small whatever the file.
inline constexpr std::size_t kMaxLayoutSegments = 65536;

// What a JPEG file is made of, read from its markers without decoding: its marker segments
// in file order ("SOI", "APP0", "DQT", "SOF0", "DHT", "SOS", ..., "EOI"), each with where its
// payload starts (after the marker and its length) and the payload's size as its length
// declares it (0 for the markers that stand alone), the entropy-coded data after each SOS
// passed over (its restart markers are part of it); the coding of the first frame header
// ("baseline", "extended", "progressive", "lossless", "arithmetic", "progressive arithmetic",
// "lossless arithmetic", "hierarchical") and its sample precision. Complete when the file
// reaches its end marker. The walk reads the whole file, a block at a time, and stops at the
// end marker. tessik::Error past kMaxLayoutSegments segments.
tessik::FileLayout readJpegLayout(std::shared_ptr<tessik::RandomAccess> source);

}  // namespace velmar::jpeg
