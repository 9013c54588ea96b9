// velmar --version: the tool's version, then each library its plugins run with, at the version
// the library itself gives at run time (which this test asks each library for), so that a
// report names what actually ran, whatever the plugins were built against.
#include <gmock/gmock.h>

#include <filesystem>
#include <set>
#include <sstream>

#include "CliSupport.h"
#include "PluginFiles.h"
#include "RuntimeLibraryVersions.h"

using namespace velmar::test;
using ::testing::Contains;
namespace fs = std::filesystem;

namespace {

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::string shown(const velmar::LibraryVersion& library) {
    return library.name + " " + library.version;
}

TEST(Version, NamesTheToolThenEachLibraryItsPluginsRunWithOnce) {
    const auto run = runTool({"--version"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const auto lines = linesOf(run.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "velmar " VELMAR_PROJECT_VERSION);
    for (const auto& versions : {jpegLibraryVersions(), pngLibraryVersions(), webpLibraryVersions(),
                                 gifLibraryVersions(), curlLibraryVersions()}) {
        for (const auto& library : versions)
            EXPECT_THAT(lines, Contains(shown(library)));
    }
    // libcurl is named by both the http(s) and the s3 plugin, and shown once.
    EXPECT_EQ(std::set<std::string>(lines.begin(), lines.end()).size(), lines.size());
}

// The libraries come from the plugins found: a tool that finds only the WebP plugin names
// only libwebp's libraries.
TEST(Version, NamesOnlyTheLibrariesOfThePluginsItFinds) {
    TempDir dir;
    fs::create_directories(dir.path() / "bin");
    fs::create_directories(dir.path() / "plugins");
    const std::string tool = (dir.path() / "bin" / "velmar").string();
    fs::copy_file(VELMAR_TOOL, tool);
    fs::permissions(tool, fs::perms::owner_all);
    const std::string webp = pluginPath("velmar-WebP");
    fs::copy_file(webp, dir.path() / "plugins" / fs::path(webp).filename());
    const auto run =
        runProcess({tool, "--plugins", (dir.path() / "plugins").string(), "--version"});
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<std::string> expected = {"velmar " VELMAR_PROJECT_VERSION};
    for (const auto& library : webpLibraryVersions())
        expected.push_back(shown(library));
    EXPECT_EQ(linesOf(run.out), expected);
}

}  // namespace
