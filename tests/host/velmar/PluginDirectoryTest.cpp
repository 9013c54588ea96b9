/*
 * Checks that defaultPluginDirectory gives an absolute path to an existing folder, that this
 * folder is the build's plugin folder, and that loading it yields a WebP extractor and writer and
 * a file protocol.
 */
#include "velmar/PluginDirectory.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "velmar/PluginLoader.h"

namespace fs = std::filesystem;

namespace {

TEST(PluginDirectory, IsThePluginFolderBesideTheLibraryInTheBuildTree) {
    const std::string folder = velmar::defaultPluginDirectory();
    EXPECT_TRUE(fs::path(folder).is_absolute()) << folder;
    ASSERT_TRUE(fs::is_directory(folder)) << folder;
    // canonical resolves links and relative parts on both sides before the paths are compared.
    EXPECT_EQ(fs::canonical(folder), fs::canonical(VELMAR_PLUGIN_DIR));
}

TEST(PluginDirectory, HoldsThePluginsALoaderFinds) {
    velmar::PluginLoader loader;
    loader.loadDirectory(velmar::defaultPluginDirectory());
    EXPECT_NE(loader.findExtractorByExtension("webp"), nullptr);
    EXPECT_NE(loader.findWriterByExtension("webp"), nullptr);
    EXPECT_NE(loader.findProtocol("file"), nullptr);
}

}  // namespace
