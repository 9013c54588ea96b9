#pragma once

#include <cstdint>

#include "JpegLibrary.h"

namespace velmar::jpeg {

// Bounds on what decoding one JPEG file may cost, so that a small file cannot buy a large
// amount of work or memory. Every scan makes libjpeg go over each block of the components it
// codes, however little data the scan holds (an empty progressive scan of a 16383 x 16383
// picture costs a tenth of a second), and a file of several scans is decoded into a buffer of
// the whole picture's coefficients.
//
// - At most kMaxScans scans, as libjpeg-turbo's own tools bound them.
// - The scans together go over the picture's blocks at most kMaxPasses times (a scan of one
//   component of a colour picture counts for that component's share): the work stays within
//   a fixed multiple of what the declared size costs. Encoders' progressive scripts use about
//   five passes.
// - The coefficient buffer of a file of several scans takes at most kFreeCoefficientBytes, or
//   more only as far as the file's data can fill it: at most kCoefficientBytesPerFileByte
//   bytes for each byte of the file. A Huffman-coded progressive file codes each block's DC
//   value in at least one bit, so that every such file, whatever its size, stays within that
//   ratio; what goes past it is a header declaring far more picture than its data holds.
inline constexpr int kMaxScans = 500;
inline constexpr std::uint64_t kMaxPasses = 100;
inline constexpr std::uint64_t kFreeCoefficientBytes = 256ull << 20;
inline constexpr std::uint64_t kCoefficientBytesPerFileByte = 1024;

// libjpeg's progress monitor, counting scans and the blocks they go over. The manager comes
// first, so that libjpeg's pointer to it is a pointer to the whole.
struct ScanBudget {
    jpeg_progress_mgr manager;
    std::uint64_t imageBlocks;  // blocks of every component, once
    std::uint64_t blocksCoded;  // blocks of the scans seen so far
    int lastScan;               // the scan counted last
};

// Makes `info` (with its header read) end with tessik::Error, through its error manager
// (JpegErrors.h), as soon as a scan would go past the bounds above.
void useScanBudget(j_decompress_ptr info, ScanBudget& budget);

// Bytes of the coefficient buffer libjpeg allocates for `info` (header read): 0 for a file of
// one scan, which is decoded a band of rows at a time.
std::uint64_t coefficientBytes(const jpeg_decompress_struct& info);

// The most coefficient memory a file of `fileBytes` bytes may take (see above).
std::uint64_t coefficientBytesAllowed(std::uint64_t fileBytes);

}  // namespace velmar::jpeg
