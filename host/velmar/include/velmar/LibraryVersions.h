#pragma once

#include <string>
#include <vector>

#include "velmar/Export.h"

namespace velmar {

// A library a plugin runs with: its name ("libwebp") and its version as the library itself
// reports it when asked at run time ("1.2.4"), which may differ from the headers the plugin
// was built with.
struct VELMAR_API LibraryVersion {
    std::string name;
    std::string version;

    bool operator==(const LibraryVersion&) const = default;
};

// What a plugin library may export, as data, under the name "velmar_library_versions" (the
// name VELMAR_PLUGIN_LIBRARY_VERSIONS gives it): a function that asks the libraries the plugin
// runs with for their versions. Optional; a host reads it through
// PluginLoader::libraryVersions().
struct VELMAR_API LibraryVersionsExport {
    std::vector<LibraryVersion> (*libraries)();
};

}  // namespace velmar

// The exported symbol's name.
#define VELMAR_LIBRARY_VERSIONS_SYMBOL "velmar_library_versions"

// Exports `function` (std::vector<velmar::LibraryVersion>()) as the library's
// velmar_library_versions. Once per plugin library, in one of its source files.
#define VELMAR_PLUGIN_LIBRARY_VERSIONS(function)      \
    extern "C" __attribute__((visibility("default"))) \
    const velmar::LibraryVersionsExport velmar_library_versions = {&(function)}
