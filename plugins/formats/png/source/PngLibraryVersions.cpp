// The libraries the PNG plugin runs with, as they report themselves at run time: libpng and
// the zlib it (and the plugin's own inflate of metadata chunks) compresses with.
#include <png.h>
#include <zlib.h>

#include <vector>

#include "velmar/LibraryVersions.h"

namespace velmar::png {
namespace {

std::vector<velmar::LibraryVersion> libraryVersions() {
    return {{"libpng", png_get_libpng_ver(nullptr)}, {"zlib", zlibVersion()}};
}

}  // namespace
}  // namespace velmar::png

VELMAR_PLUGIN_LIBRARY_VERSIONS(velmar::png::libraryVersions);
