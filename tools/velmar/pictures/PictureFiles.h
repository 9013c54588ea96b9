#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "../output/ByteSink.h"
#include "PictureHeader.h"
#include "PictureMetadata.h"
#include "Pixels.h"
#include "RowReader.h"
#include "tessik/RandomAccess.h"

namespace velmar::cli {

// The rows of the PNG, JPEG, PGM, PPM or PAM file in `source`, told apart by their first
// bytes, decoded as they are read. `check` sees the declared size before anything is
// allocated. A picture without pixels (a side of 0) and anything else throw tessik::Error
// with the reason.
std::unique_ptr<RowReader> readPictureRows(std::shared_ptr<tessik::RandomAccess> source,
                                           const HeaderCheck& check = {});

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
