/*
 * Builds the ordered plugin folders: the tool's own one, found from the path of its running
 * executable, then the VELMAR_PLUGIN_PATH entries, then the --plugins options, and hands them to
 * the loader in that order.
 */
#include "PluginFolders.h"

#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace velmar::cli {

namespace {

std::string ownPluginFolder() {
    std::error_code error;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
    // Without /proc/self/exe the own folder is empty, which loadPlugins skips.
    if (error)
        return {};
    return (exe.parent_path() / VELMAR_PLUGIN_RELATIVE_DIR).lexically_normal().string();
}

}  // namespace

PluginFolders pluginFolders(const std::vector<std::string>& pluginOptions) {
    PluginFolders folders;
    folders.own = ownPluginFolder();
    if (const char* path = std::getenv("VELMAR_PLUGIN_PATH")) {
        std::stringstream in(path);
        std::string folder;
        while (std::getline(in, folder, ':')) {
            // Drops the empty entries of "a::b" or a trailing ":".
            if (!folder.empty())
                folders.chosen.push_back(folder);
        }
    }
    folders.chosen.insert(folders.chosen.end(), pluginOptions.begin(), pluginOptions.end());
    return folders;
}

void loadPlugins(velmar::PluginLoader& loader, const PluginFolders& folders) {
    if (!folders.own.empty() && std::filesystem::is_directory(folders.own))
        loader.addDirectory(folders.own);
    for (const auto& folder : folders.chosen)
        loader.addDirectory(folder);
}

}  // namespace velmar::cli
