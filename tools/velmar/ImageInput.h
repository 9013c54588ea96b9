#pragma once

#include <memory>
#include <string>

#include "tessik/ImageView.h"
#include "velmar/PluginLoader.h"

namespace velmar::cli {

// Opens IMAGE (a path or URI) for the tool with velmar::openImage, asking the extractor to
// fail a read of data that ends early ("webp.require_complete"), so that a cut file is an
// error and not an image with missing rows. A failure is a Failure about IMAGE; when a local
// file is a picture of another kind (a PNG, a JPEG...), the message says so.
std::shared_ptr<tessik::ImageView> openInputImage(const velmar::PluginLoader& plugins,
                                                  const std::string& image);

}  // namespace velmar::cli
