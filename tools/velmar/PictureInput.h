#pragma once

#include <memory>
#include <string>

#include "pictures/PictureHeader.h"
#include "pictures/StreamedPicture.h"
#include "velmar/PluginLoader.h"

namespace velmar::cli {

// The picture of one of encode's inputs (a path, a URI, or "-" for standard input), told
// apart by its first bytes, as a view the writer reads. A PNG, JPEG, PGM, PPM or PAM file is
// decoded as its rows are read (see StreamedPicture); a still WebP file is decoded whole
// through the extractor plugin, with its ICCP, EXIF and XMP chunks as metadata. `check` sees
// the size before anything is allocated. Failures are about the input (Failure); anything
// but those kinds of file, an animated WebP file included, is refused with the reason.
std::shared_ptr<StreamedPicture> openInputPicture(const velmar::PluginLoader& plugins,
                                                  const std::string& input,
                                                  const HeaderCheck& check);

}  // namespace velmar::cli
