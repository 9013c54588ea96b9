#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace velmar::cli {

// The metadata of a picture that a WebP file can carry, each empty when absent: an ICC
// colour profile, EXIF as a TIFF structure (JPEG's "Exif\0\0" header taken off, as a PNG
// eXIf chunk and a WebP EXIF chunk hold it) and an XMP packet. They are kept as they are:
// an EXIF orientation, in particular, is carried along and not applied to the pixels.
struct PictureMetadata {
    std::vector<std::uint8_t> icc;
    std::vector<std::uint8_t> exif;
    std::vector<std::uint8_t> xmp;

    bool empty() const { return icc.empty() && exif.empty() && xmp.empty(); }
};

// Told what a picture writer left out, and why ("ICC profile left out: ...").
using OmissionNotice = std::function<void(const std::string&)>;

}  // namespace velmar::cli
