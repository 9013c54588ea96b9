#pragma once

#include <string>
#include <vector>

#include "velmar/PluginLoader.h"

namespace velmar::cli {

// The folders the tool loads plugins from, in order: its own plugin folder (beside its
// bin/, in the build tree and in an install; skipped when absent), each folder of
// VELMAR_PLUGIN_PATH (":"-separated) and each --plugins folder.
struct PluginFolders {
    std::string own;
    std::vector<std::string> chosen;  // from the variable and --plugins: must be readable
};

PluginFolders pluginFolders(const std::vector<std::string>& pluginOptions);

// Registers every plugin library of the folders, each loaded when a command first asks for
// what it offers; a chosen folder that cannot be read throws tessik::Error, a library that
// is refused is kept in the loader's errors().
void loadPlugins(velmar::PluginLoader& loader, const PluginFolders& folders);

}  // namespace velmar::cli
