#pragma once

#include <memory>
#include <string>

#include "tessik/ImageView.h"
#include "tessik/RandomAccess.h"
#include "velmar/PluginLoader.h"
#include "webp/WebPContainer.h"

namespace velmar::cli {

// An image as info and decode read it.
struct InputImage {
    std::string name;  // as messages name it: the text given, or "standard input"
    // The file's bytes, read where they are asked for: a local file, the protocol plugin's
    // source of a URI (shared with the extractor), or standard input held in memory.
    std::shared_ptr<tessik::RandomAccess> bytes;
    // The image through the extractor plugin.
    std::shared_ptr<tessik::ImageView> image;
    // What the WebP container says (chunks, coding, animation).
    WebPContainer container;
};

// Opens IMAGE (a path, a URI, or "-" for standard input) as a host does (velmar::openImage
// for a regular local file), asking the extractor to fail a read of data that ends early
// ("webp.require_complete"), so that a cut file is an error and not an image with missing
// rows. With `threads`, the extractor may decode with a second thread ("webp.threads"). A
// failure is a Failure about IMAGE; when the file is a picture of another kind (a PNG, a
// JPEG...), the message says so.
InputImage openInputImage(const velmar::PluginLoader& plugins, const std::string& image,
                          bool threads = false);

}  // namespace velmar::cli
