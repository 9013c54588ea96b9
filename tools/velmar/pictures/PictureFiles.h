#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "../output/ByteSink.h"
#include "PictureHeader.h"
#include "Pixels.h"

namespace velmar::cli {

// The pixels of a PNG, PGM, PPM or PAM file, told apart by their first bytes. `check` sees
// the declared size before anything is allocated. A picture without pixels (a side of 0)
// and anything else throw tessik::Error with the reason.
Pixels readPicture(const std::vector<std::uint8_t>& bytes, const HeaderCheck& check = {});

// The formats writePicture knows, by file extension: "ppm", "pam", "png" and "raw" (the
// samples as they are, row after row).
bool isPictureFormat(const std::string& extension);
// Writes the pixels in `format` to the sink.
void writePicture(const Pixels& pixels, const std::string& format, ByteSink& sink);

}  // namespace velmar::cli
