#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "../output/ByteSink.h"
#include "PictureHeader.h"
#include "PictureMetadata.h"
#include "Pixels.h"

namespace velmar::cli {

// A picture read from a file: its pixels and the metadata it carried.
struct Picture {
    Pixels pixels;
    PictureMetadata metadata;
};

// The picture of a PNG, JPEG, PGM, PPM or PAM file, told apart by their first bytes. `check`
// sees the declared size before anything is allocated. A picture without pixels (a side of
// 0) and anything else throw tessik::Error with the reason.
Picture readPicture(const std::vector<std::uint8_t>& bytes, const HeaderCheck& check = {});

// The formats writePicture knows, by file extension: "ppm", "pam", "png" and "raw" (the
// samples as they are, row after row).
bool isPictureFormat(const std::string& extension);
// Headroom (see Pixels) that lets writePicture send a PPM or PAM header and the samples in one
// write.
constexpr std::size_t kPictureHeaderRoom = 128;
// Writes the pixels in `format` to the sink, with what of `metadata` the format holds (a PNG
// file takes all three); `omitted` hears of metadata the format refused. A file header may
// be put in the pixels' headroom; the samples are left as they are.
void writePicture(Pixels& pixels, const std::string& format, ByteSink& sink,
                  const PictureMetadata& metadata = {}, const OmissionNotice& omitted = {});

}  // namespace velmar::cli
