// The giflib the GIF plugin runs with. giflib has no call that returns its version and keeps
// no version text in the library: the plugin names the release of the headers it was built
// with, and the file of the library it runs with as the dynamic linker found it (its name
// carries the library's own version, as "libgif.so.7.2.0").
#include <dlfcn.h>
#include <fmt/format.h>
#include <gif_lib.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "velmar/LibraryVersions.h"

namespace velmar::gif {
namespace {

std::vector<velmar::LibraryVersion> libraryVersions() {
    std::string version = fmt::format("{}.{}.{}", GIFLIB_MAJOR, GIFLIB_MINOR, GIFLIB_RELEASE);
    Dl_info object{};
    if (dladdr(reinterpret_cast<void*>(&DGifOpen), &object) != 0 && object.dli_fname != nullptr) {
        std::error_code error;
        const auto file = std::filesystem::canonical(object.dli_fname, error);
        if (!error)
            version += fmt::format(" (headers; runs {})", file.filename().string());
    }
    return {{"giflib", version}};
}

}  // namespace
}  // namespace velmar::gif

VELMAR_PLUGIN_LIBRARY_VERSIONS(velmar::gif::libraryVersions);
