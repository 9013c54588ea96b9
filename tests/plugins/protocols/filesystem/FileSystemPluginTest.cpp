// The "file" protocol plugin, loaded through the loader as the host loads it.
#include <fmt/format.h>
#include <boost/filesystem.hpp>
#include <boost/system/system_error.hpp>

#include "ExpectThrow.h"
#include "WebPSamples.h"
#include "WebPTestSupport.h"
#include "tessik/Error.h"

using namespace velmar::test;
namespace fs = std::filesystem;

namespace {

// Loads the "file" plugin as the host does; the loader is declared before the library, so it is
// built before the initializer of `library` uses it.
struct FilePlugin {
    FilePlugin() : library(loader.load(pluginPath("velmar-filesystem"))) {}
    velmar::PluginLoader loader;
    std::shared_ptr<const velmar::PluginLibrary> library;
    velmar::ProtocolPlugin& plugin() const { return *library->protocol; }
};

// Works inside `dir` for the scope, so that relative paths land there.
class InFolder {
public:
    // Saves the process's current folder before changing it and restores it on destruction, so
    // relative paths in later tests are not affected.
    explicit InFolder(const fs::path& dir) : m_previous(fs::current_path()) {
        fs::current_path(dir);
    }
    ~InFolder() { fs::current_path(m_previous); }

private:
    fs::path m_previous;
};

// Reads the whole entry at once, sizing the buffer from what the stream reports.
std::string contents(velmar::ProtocolPlugin& plugin, const std::string& uri) {
    auto source = plugin.openRead(uri, {});
    std::string bytes(source->size(), '\0');
    source->readAt(0, bytes.size(), bytes.data());
    return bytes;
}

// The ASSERT ends only this helper on a short write; close() follows the write so the bytes reach
// the file before they are read back.
void writeThrough(velmar::ProtocolPlugin& plugin, const std::string& uri, const std::string& text) {
    auto stream = plugin.openWrite(uri, {});
    ASSERT_EQ(stream->write(text.size(), text.data()), text.size());
    stream->close();
}

TEST(FileSystemPlugin, OpensTheFileEachUriNames) {
    FilePlugin file;
    TempDir dir;
    InFolder here(dir.path());
    const std::string tmp = dir.path().string();
    // Each row pairs a URI with the path it must open: percent escapes decode but "+" stays, query
    // and fragment are dropped, a host such as "server" is dropped, "file:" without slashes and a
    // bare relative path both work, and another scheme's path part is taken as a path.
    const std::pair<std::string, std::string> cases[] = {
        {"file:///C:/data/a.png", "C:/data/a.png"},
        {"file:///C:/My%20Images/a+b.png", "C:/My Images/a+b.png"},
        {"file:///C:/data/b.png?v=2#top", "C:/data/b.png"},
        {"file://" + tmp + "/abs.png", tmp + "/abs.png"},
        {"file://server" + tmp + "/share.png", tmp + "/share.png"},
        {"file:C:/data/c.png", "C:/data/c.png"},
        {"data/a.png", "data/a.png"},
        {"other:" + tmp + "/other.png", tmp + "/other.png"},
    };
    // With the temporary folder current, "C:/data" is created as a relative folder named "C:"
    // inside it, which is where the drive-letter URIs land on this system.
    fs::create_directories("C:/data");
    fs::create_directories("C:/My Images");
    fs::create_directories("data");
    for (const auto& [uri, path] : cases) {
        SCOPED_TRACE(uri);
        writeThrough(file.plugin(), uri, "bytes of " + path);
        // readBytes reads the decoded path directly, so it checks where the plugin wrote, not only
        // that the plugin reads its own bytes back.
        EXPECT_EQ(readBytes(path).size(), ("bytes of " + path).size());
        EXPECT_EQ(contents(file.plugin(), uri), "bytes of " + path);
    }
    // Writing again replaces the file entirely.
    writeThrough(file.plugin(), "data/a.png", "x");
    EXPECT_EQ(contents(file.plugin(), "data/a.png"), "x");
}

TEST(FileSystemPlugin, RefusesUrisWithoutPathOrThatAreNoUriReferences) {
    FilePlugin file;
    // The message names the URI exactly as given, including the empty one.
    for (const char* uri : {"file://server", "file:", "?q", ""}) {
        const std::string message = std::string("URI does not contain a valid path: ") + uri;
        EXPECT_THROW_EXACT(file.plugin().openRead(uri, {}), tessik::InvalidArgument, message);
        EXPECT_THROW_EXACT(file.plugin().openWrite(uri, {}), tessik::InvalidArgument, message);
    }
    // A raw backslash, a raw space and a malformed percent escape make the URI unparsable, which
    // surfaces as boost's system_error rather than tessik's InvalidArgument.
    for (const char* uri : {"file:///C:\\data\\a.png", "file:///a b.png", "file:///a%zz.png"}) {
        EXPECT_THROW(file.plugin().openRead(uri, {}), boost::system::system_error) << uri;
        EXPECT_THROW(file.plugin().openWrite(uri, {}), boost::system::system_error) << uri;
    }
    // A well-formed URI naming a missing file fails with tessik's error when opened for reading.
    EXPECT_THROW(file.plugin().openRead("file:///nonexistent/a.png", {}), tessik::Error);
}

TEST(FileSystemPlugin, ExistsTakesFileUrisAsPathsAndOtherStringsLiterally) {
    FilePlugin file;
    TempDir dir;
    const std::string tmp = dir.path().string();
    writeBytes(dir.file("a.png"), {1});
    fs::create_directory(dir.path() / "folder");
    // A dangling link and a link to a file, so the rows below show that exists() follows links.
    fs::create_symlink(dir.path() / "missing", dir.path() / "dangling");
    fs::create_symlink(dir.path() / "a.png", dir.path() / "link");
    const std::pair<std::string, bool> cases[] = {
        {tmp + "/a.png", true},
        {tmp + "/folder", true},
        {tmp + "/link", true},
        {tmp + "/dangling", false},
        {tmp + "/none", false},
        {"file://" + tmp + "/a.png", true},
        {"FILE://" + tmp + "/folder", true},
        {"file://" + tmp + "/none", false},
        {"http://h" + tmp + "/a.png", false},  // not a file URI: a literal path
        // A file URI without a path names nothing: false, as for a missing file (opening
        // one is refused).
        {"file:", false},
        {"file://server", false},
        {"FILE://", false},
    };
    for (const auto& [text, exists] : cases)
        EXPECT_EQ(file.plugin().exists(text), exists) << text;
}

// A tree of names that need percent escapes, hold regular-expression characters, a backslash or
// non-ASCII bytes, plus a subfolder and a link, for listing by pattern.
class Listing : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name :
             {"a.png", "b.png", "a.png.bak", "A.PNG", "with space.png", "100%.png", "hash#.png",
              "back\\slash.png", "na\xC3\xAFve.png", "re(x)[1]+$.png", "sub/c.png"}) {
            // Creates "sub" first so that "sub/c.png" can be written.
            fs::create_directories((root / name).parent_path());
            writeBytes((root / name).string(), {'x'});
        }
        fs::create_symlink(root / "a.png", root / "link.png");
    }
    // Turns listed URIs into sorted names relative to the tree; the set is unordered, so sorting
    // makes the comparison stable.
    std::vector<std::string> names(const std::unordered_set<std::string>& uris,
                                   const std::string& host = "") {
        std::vector<std::string> result;
        const std::string prefix =
            "file://" + host + root.string() + "/";  // temp paths need no escaping
        for (const auto& uri : uris) {
            // rfind with position 0 finds only a match at the start, so this checks every URI
            // begins with the prefix.
            EXPECT_EQ(uri.rfind(prefix, 0), 0u) << uri;
            result.push_back(uri.substr(prefix.size()));
        }
        std::sort(result.begin(), result.end());
        return result;
    }

    FilePlugin file;
    TempDir dir;
    fs::path root = dir.path() / "tree";
};

TEST_F(Listing, SelectsMatchingEntriesOfOneFolderAsUris) {
    const auto uris = file.plugin().list("", root.string() + "/*.png");
    // "%", "#", space, brackets and non-ASCII bytes are percent-escaped while "(", ")", "+" and
    // "$" are not; "A.PNG" and "sub/c.png" are absent, "a.png.bak" is selected through its
    // remainder, and the link counts as an entry.
    EXPECT_EQ(names(uris), (std::vector<std::string>{"100%25.png", "a.png", "a.png.bak", "b.png",
                                                     "hash%23.png", "link.png", "na%C3%AFve.png",
                                                     "re(x)%5B1%5D+$.png", "with%20space.png"}));
    // Every listed URI opens the entry it names.
    for (const auto& uri : uris)
        EXPECT_EQ(contents(file.plugin(), uri), "x") << uri;
    EXPECT_EQ(file.plugin().list("", root.string() + "/*.png"),
              uris);  // unchanged folder, same set
}

TEST_F(Listing, ListsSubfoldersWithoutEnteringThemAndKeepsBackslashNames) {
    EXPECT_EQ(names(file.plugin().list("", root.string() + "/s*")),
              (std::vector<std::string>{"sub"}));
    const auto all = names(file.plugin().list("", root.string() + "/*"));
    // Ten files at the top, "sub" and "link.png" make twelve; "sub/c.png" is not entered.
    EXPECT_EQ(all.size(), 12u);
    EXPECT_EQ(std::count(all.begin(), all.end(), "sub/c.png"), 0);
    // The name with a backslash matches as "back/slash.png" and its URI still opens it.
    const auto backslash = file.plugin().list("", root.string() + "/back*");
    ASSERT_EQ(backslash.size(), 1u);
    EXPECT_EQ(contents(file.plugin(), *backslash.begin()), "x");
}

TEST_F(Listing, IsCaseSensitiveAndTakesRegularExpressionCharactersLiterally) {
    // Only the upper-case name matches, since case counts.
    EXPECT_EQ(names(file.plugin().list("", root.string() + "/*.PNG")),
              (std::vector<std::string>{"A.PNG"}));
    EXPECT_EQ(names(file.plugin().list("", root.string() + "/re(x)[1]+$.png")),
              (std::vector<std::string>{"re(x)%5B1%5D+$.png"}));
    // The question mark is literal, so it does not stand for the dot.
    EXPECT_EQ(names(file.plugin().list("", root.string() + "/a?png")), std::vector<std::string>{});
}

TEST_F(Listing, GivesNothingForMissingFoldersFilesAsFoldersAndBarePatterns) {
    // A missing folder, a file used as a folder, a pattern with no folder part and a literal
    // backslash each give an empty set rather than an error.
    EXPECT_TRUE(file.plugin().list("", root.string() + "/none/*").empty());
    EXPECT_TRUE(file.plugin().list("", root.string() + "/a.png/*").empty());
    EXPECT_TRUE(file.plugin().list("", "*.png").empty());
    EXPECT_TRUE(file.plugin().list("", root.string() + "/\\").empty());  // a literal backslash
}

TEST_F(Listing, RelativeFoldersGiveUrisOfTheAbsoluteEntry) {
    InFolder here(dir.path());
    // The folder is relative to the current folder, yet the URI names the absolute entry.
    const auto uris = file.plugin().list("", "tree/b.p*");
    ASSERT_EQ(uris.size(), 1u);
    EXPECT_EQ(*uris.begin(), "file://" + root.string() + "/b.png");
    EXPECT_EQ(contents(file.plugin(), *uris.begin()), "x");
}

TEST_F(Listing, PutsTheHostIntoEveryUriAndRefusesUrisPastTheirBuffer) {
    const std::string pattern = root.string() + "/b.p*";
    EXPECT_EQ(names(file.plugin().list("server", pattern), "server"),
              (std::vector<std::string>{"b.png"}));
    // base is the URI's length with an empty host; with a root of "/tmp/x/tree" it is 7 + 11 + 6 =
    // 24, so a 1000-character host gives a URI of exactly 1024 characters, the longest accepted.
    const std::size_t base = ("file://" + root.string() + "/b.png").size();
    EXPECT_THROW(file.plugin().list(std::string(1025 - base, 'h'), pattern),
                 boost::system::system_error);
    EXPECT_EQ(file.plugin().list(std::string(1024 - base, 'h'), pattern).begin()->size(), 1024u);
}

TEST(FileSystemPlugin, ListsALargeFolderWithManyAsterisksInThePattern) {
    FilePlugin file;
    TempDir dir;
    // Three hundred names, each three digits and 252 'a's, 255 characters long.
    for (int i = 0; i < 300; ++i)
        writeBytes(dir.file(fmt::format("{:03}", i) + std::string(252, 'a')), {});
    std::string pattern = dir.path().string() + "/";
    for (int i = 0; i < 20; ++i)
        pattern += "*a";
    // Twenty "*a" pairs then "b" select none of them; without the "b" every name matches with its
    // remainder.
    EXPECT_EQ(file.plugin().list("", pattern + "b").size(), 0u);
    EXPECT_EQ(file.plugin().list("", pattern).size(), 300u);
}

// "%00" in a URI, or a NUL in a path or pattern, would make the system take the path only up
// to the NUL: another file, read or overwritten.
TEST(FileSystemPlugin, RefusesEveryPathWithANulCharacter) {
    FilePlugin file;
    TempDir dir;
    const std::vector<std::uint8_t> precious = {'k', 'e', 'e', 'p'};
    writeBytes(dir.file("victim"), precious);
    // "%00" decodes to a NUL just after "victim".
    const std::string uri = "file://" + dir.file("victim") + "%00.webp";
    const std::string message = "URI names a path with a NUL character: " + uri;
    EXPECT_THROW_EXACT(file.plugin().openRead(uri, {}), tessik::InvalidArgument, message);
    EXPECT_THROW_EXACT(file.plugin().openWrite(uri, {}), tessik::InvalidArgument, message);
    const std::string path = dir.file("victim") + std::string(1, '\0') + ".webp";
    // The message shows the NUL as the two characters "\0".
    EXPECT_THROW_EXACT(file.plugin().exists(path), tessik::InvalidArgument,
                       "Path contains a NUL character: " + dir.file("victim") + "\\0.webp");
    EXPECT_THROW_EXACT(file.plugin().exists(uri), tessik::InvalidArgument, message);
    EXPECT_THROW_EXACT(file.plugin().list("", dir.file("vic") + std::string(1, '\0') + "*"),
                       tessik::InvalidArgument,
                       "Listing pattern contains a NUL character: " + dir.file("vic") + "\\0*");
    // The victim's bytes are unchanged, so openWrite refused before it opened or truncated the
    // file.
    EXPECT_EQ(readBytes(dir.file("victim")), precious);
}

// The pattern once became a regular expression, whose compiler recursed once per
// character: a pattern of about 100,000 characters overflowed the stack.
TEST(FileSystemPlugin, ListsWithPatternsOfAnyLength) {
    FilePlugin file;
    TempDir dir;
    writeBytes(dir.file("a.png"), {'x'});
    const std::string folder = dir.path().string() + "/";
    EXPECT_TRUE(file.plugin().list("", folder + std::string(100'000, 'a')).empty());
    // Parentheses are literal, so 100,000 of them neither fail to compile nor match "a.png".
    EXPECT_TRUE(file.plugin().list("", folder + std::string(100'000, '(')).empty());
    EXPECT_EQ(file.plugin().list("", folder + std::string(100'000, '*')).size(), 1u);
    // The asterisks act as one between "a" and ".png".
    EXPECT_EQ(file.plugin().list("", folder + "a" + std::string(100'000, '*') + ".png").size(), 1u);
    // A folder part the system cannot look up is its error, not a crash.
    EXPECT_THROW(file.plugin().list("", "/" + std::string(100'000, 'd') + "/*"),
                 boost::filesystem::filesystem_error);
}

// A WebP file read through this plugin's stream must give the same pixels as the WebP plugin
// opening the path itself.
TEST(FileSystemPlugin, AWebPFileOpenedThroughItReadsThroughTheWebPExtractor) {
    FilePlugin file;
    WebPPlugin webp;
    const std::string path = madeWebPFile("made-lossy-alpha-64x48.webp");
    auto source = file.plugin().openRead("file://" + path, {});
    auto view = webp.extractor().createExtractor(source, "WEBP", {});
    EXPECT_EQ(readAll(*view), readAll(*webp.open(path)));
}

}  // namespace
