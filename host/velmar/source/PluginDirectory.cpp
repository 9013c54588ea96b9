#include "velmar/PluginDirectory.h"

#include <dlfcn.h>

#include <filesystem>

#include "tessik/Error.h"

namespace velmar {

std::string defaultPluginDirectory() {
    // The file this very function was loaded from: libvelmar, wherever it is installed.
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&defaultPluginDirectory), &info) == 0 ||
        info.dli_fname == nullptr || *info.dli_fname == '\0') {
        throw tessik::Error("Cannot find the file of the velmar library");
    }
    const std::filesystem::path library = std::filesystem::absolute(info.dli_fname);
    return (library.parent_path() / VELMAR_PLUGIN_DIR_FROM_LIBRARY).lexically_normal().string();
}

}  // namespace velmar
