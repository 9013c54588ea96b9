#pragma once

#include <cstdint>
#include <vector>

#include "pictures/PictureFiles.h"
#include "velmar/PluginLoader.h"

namespace velmar::cli {

// The picture of one of encode's inputs, told apart by its first bytes: PNG, JPEG, PGM,
// PPM or PAM by readPicture; a still WebP file through the extractor plugin, with its ICCP,
// EXIF and XMP chunks as metadata. `check` sees the size before the pixels are allocated.
// tessik::Error for anything else, an animated WebP file included.
Picture readInputPicture(const velmar::PluginLoader& plugins, std::vector<std::uint8_t> bytes,
                         const HeaderCheck& check);

}  // namespace velmar::cli
