/*
 * Checks velmar::PluginLoader: which libraries it refuses and with what message, that a refused
 * library is unmapped at once while an accepted one stays mapped, and that a library is loaded
 * once however it is named. It also checks lazy loading of folders registered with addDirectory,
 * which go by each library's identity note. isMapped asks the dynamic linker without loading
 * anything, and refusal returns the message of a failed load.
 */
#include "velmar/PluginLoader.h"

#include <dlfcn.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <filesystem>
#include <functional>
#include <typeinfo>

#include <unistd.h>

#include "ProcessHelpers.h"
#include "TempDir.h"
#include "tessik/Error.h"
#include "velmar/Exceptions.h"
#include "velmar/PluginIdentityNote.h"

using ::testing::HasSubstr;

namespace {

// Loads `path` into a fresh loader and returns the error text. The loader must list no library
// afterwards. A load that succeeds is recorded as a test failure and gives an empty string.
std::string refusal(const std::string& path) {
    velmar::PluginLoader loader;
    try {
        loader.load(path);
    } catch (const tessik::Error& error) {
        EXPECT_TRUE(loader.libraries().empty());
        return error.what();
    }
    ADD_FAILURE() << "loaded " << path;
    return {};
}

TEST(PluginLoader, RefusesAFileThatIsNotALibrary) {
    velmar::test::TempDir dir;
    const std::string path = dir.file("libfake.so");
    // Seven bytes of text under a .so name, which the dynamic linker cannot load.
    velmar::test::writeBytes(path, {'n', 'o', 't', ' ', 'E', 'L', 'F'});
    const std::string message = refusal(path);
    EXPECT_THAT(message, HasSubstr("Cannot load plugin library " + path));
}

TEST(PluginLoader, RefusesAMissingFile) {
    EXPECT_THAT(refusal("/nonexistent/libx.so"), HasSubstr("Cannot load plugin library"));
}

TEST(PluginLoader, RefusesALibraryWithoutPluginObjects) {
    const std::string path = VELMAR_TEST_NOSYMBOLS_PLUGIN;
    EXPECT_THAT(refusal(path),
                HasSubstr("Plugin library " + path + " refused: it exports none of"));
}

TEST(PluginLoader, RefusesAPluginOfAnotherInterfaceVersionAskingNothingElse) {
    const std::string path = VELMAR_TEST_WRONGAPI_PLUGIN;
    // The whole message is compared, including the object's name and both interface versions.
    EXPECT_EQ(refusal(path), "Plugin library " + path +
                                 " refused: velmar_protocol_plugin has interface version 3, "
                                 "expected 2");
}

// True while the library at `path` is mapped into this process.
bool isMapped(const std::string& path) {
    // With RTLD_NOLOAD, dlopen returns a handle only for a library that is already mapped, and it
    // never maps one. dlclose drops the extra reference that the call took.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr)
        return false;
    ::dlclose(handle);
    return true;
}

TEST(PluginLoader, UnloadsARefusedLibraryAtOnce) {
    for (const std::string path : {VELMAR_TEST_WRONGAPI_PLUGIN, VELMAR_TEST_NOSYMBOLS_PLUGIN}) {
        // The loader inside refusal() is destroyed before it returns, so the check sees whether
        // the refused library stayed mapped after that.
        refusal(path);
        EXPECT_FALSE(isMapped(path)) << path;
    }
}

// A plugin's exception class may be compiled into the plugin: it must stay usable when it
// is caught after the loader, and every pointer into the library, are gone.
TEST(PluginLoader, KeepsAcceptedLibrariesMappedSoTheirExceptionsOutliveTheLoader) {
    struct Case {
        const char* plugin;
        std::function<void(const velmar::PluginLibrary&)> call;
        const char* message;
    };
    const Case cases[] = {
        {"velmar-http", [](const auto& l) { l.protocol->list("h", "*"); },
         "Listing is not supported for HTTP protocol"},
        {"velmar-filesystem", [](const auto& l) { l.protocol->addCredentials("", "", ""); },
         "Adding credentials is not supported for FileSystem protocol"},
        {"velmar-WebP", [](const auto& l) { l.extractor->createExtractor("/a.webp", "webp", {}); },
         "Format webp not supported by the plugin Tarsine"},
    };
    // A fresh process keeps libraries mapped by earlier tests from deciding whether this loader's
    // libraries stay mapped.
    velmar::test::inFreshProcess([&] {
        for (const auto& c : cases) {
            const std::string path = velmar::test::pluginPath(c.plugin);
            try {
                // The loader lives only inside the try block, so it is destroyed before the catch
                // runs and only the exception object remains.
                velmar::PluginLoader loader;
                c.call(*loader.load(path));
                ADD_FAILURE() << "nothing thrown by " << c.plugin;
            } catch (const tessik::Error& error) {
                EXPECT_TRUE(isMapped(path)) << path;
                EXPECT_STREQ(error.what(), c.message);
                // The caught error's dynamic type must be one of the two velmar exception classes.
                EXPECT_TRUE(typeid(error) == typeid(velmar::UnsupportedOperation) ||
                            typeid(error) == typeid(velmar::UnsupportedFormat));
            }
        }
    });
}

TEST(PluginLoader, LoadingTheSameFileAgainGivesTheSameObjects) {
    const std::string path = velmar::test::pluginPath("velmar-http");
    velmar::PluginLoader first;
    const auto library = first.load(path);
    {
        velmar::PluginLoader second;
        // A second loader gives the same protocol object, and destroying that loader leaves the
        // first loader's object usable.
        EXPECT_EQ(second.load(path)->protocol, library->protocol);
    }
    EXPECT_EQ(library->protocol->name(), "http_plugin");
}

// A folder named twice (the tool's own folder also in VELMAR_PLUGIN_PATH), or a library
// reached through a link, is one library: listed once, found once.
TEST(PluginLoader, LoadsEachLibraryOnceHoweverItIsNamed) {
    velmar::test::TempDir dir;
    const std::string path = velmar::test::pluginPath("velmar-http");
    const std::string link = dir.file("libvelmar-link.so");
    // The link is made inside the temporary folder, so loadDirectory below meets the same library
    // under another name.
    ASSERT_EQ(::symlink(path.c_str(), link.c_str()), 0);
    velmar::PluginLoader loader;
    const auto library = loader.load(path);
    EXPECT_EQ(loader.load(link), library);
    loader.loadDirectory(dir.path());
    // Loading the same folder twice must add no library and no error.
    loader.loadDirectory(dir.path());
    EXPECT_EQ(loader.libraries().size(), 1u);
    EXPECT_TRUE(loader.errors().empty());
}

// A folder registered for lazy loading: a library is loaded only once something it offers is
// asked for; one whose objects offer other things than its identity says is refused then.
TEST(PluginLoader, AddDirectoryLoadsALibraryOnlyWhenAskedForWhatItOffers) {
    velmar::test::TempDir dir;
    const std::string copy = dir.file("libgrey-copy.so");
    std::filesystem::copy_file(VELMAR_TEST_GREY_PLUGIN, copy);
    velmar::PluginLoader loader;
    loader.addDirectory(dir.path().string());
    // Adding the folder twice does no harm, and nothing is mapped until a lookup needs it.
    loader.addDirectory(dir.path().string());
    EXPECT_TRUE(loader.libraries().empty());
    EXPECT_FALSE(isMapped(copy));
    // A lookup for a format the copy does not offer leaves the copy unmapped.
    EXPECT_EQ(loader.findExtractor("WEBP"), nullptr);
    EXPECT_FALSE(isMapped(copy));
    const auto grey = loader.findExtractorByExtension("TGRY");
    ASSERT_NE(grey, nullptr);
    EXPECT_EQ(grey->name(), "GreyTest");
    EXPECT_TRUE(isMapped(copy));
    EXPECT_EQ(loader.libraries().size(), 1u);
    // Once the copy is loaded, a lookup by format returns the same object as the lookup by
    // extension.
    EXPECT_EQ(loader.findExtractor("TGRY"), grey);
}

TEST(PluginLoader, AddDirectoryRefusesALibraryWhoseIdentityLies) {
    velmar::test::TempDir dir;
    std::filesystem::copy_file(VELMAR_TEST_LYING_PLUGIN, dir.file("liar.so"));
    velmar::PluginLoader loader;
    loader.addDirectory(dir.path().string());
    EXPECT_EQ(loader.findExtractor("TLIE"), nullptr);
    ASSERT_EQ(loader.errors().size(), 1u);
    EXPECT_THAT(loader.errors()[0], HasSubstr("offer other things than its identity says"));
    EXPECT_TRUE(loader.libraries().empty());
}

// A library that carries no identity is loaded at once, as loadDirectory does.
TEST(PluginLoader, AddDirectoryLoadsALibraryWithoutIdentityAtOnce) {
    velmar::test::TempDir dir;
    const std::string copy = dir.file("libsilent.so");
    std::filesystem::copy_file(VELMAR_TEST_SILENT_PLUGIN, copy);
    std::filesystem::copy_file(VELMAR_TEST_WRONGAPI_PLUGIN, dir.file("libwrong.so"));
    velmar::PluginLoader loader;
    loader.addDirectory(dir.path().string());
    EXPECT_TRUE(isMapped(copy));
    EXPECT_EQ(loader.libraries().size(), 1u);
    // The wrong-version copy is also tried at once and refused, which gives the single error.
    EXPECT_EQ(loader.errors().size(), 1u);
}

TEST(PluginLoader, LoadDirectoryKeepsRefusalsAndFailsOnUnreadableFolders) {
    velmar::PluginLoader loader;
    loader.loadDirectory(VELMAR_TEST_PLUGIN_DIR);
    // Libraries the loader refuses in a folder are collected in errors() instead of thrown, while
    // a folder that cannot be read throws.
    EXPECT_GE(loader.errors().size(), 2u);
    EXPECT_THROW(loader.loadDirectory("/nonexistent-folder"), tessik::Error);
}

}  // namespace
