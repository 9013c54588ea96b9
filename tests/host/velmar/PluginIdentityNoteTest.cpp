/*
 * Checks PluginIdentityNote, a text of one keyword per line that names a plugin and its version
 * and says what its extractor, writer and protocol objects offer. A note can be parsed from a
 * string or read from a library file. parse throws on text it cannot read, and read gives a false
 * result for a file without a note.
 */
#include "velmar/PluginIdentityNote.h"

#include <gtest/gtest.h>

#include "ProcessHelpers.h"
#include "TempDir.h"
#include "tessik/Error.h"

namespace {

TEST(PluginIdentityNote, ReadsEachObjectsOfferings) {
    // Format and scheme lists are split at spaces, and each extension entry reads as
    // extension=format.
    const auto note = velmar::PluginIdentityNote::parse(
        "name netpbm_plugin\nversion 1.0.0\nextractor PGM PPM\n"
        "extractor-extensions pgm=PGM ppm=PPM\nwriter RAW\nwriter-extensions raw=RAW\n");
    EXPECT_EQ(note.name, "netpbm_plugin");
    EXPECT_EQ(note.version, "1.0.0");
    EXPECT_TRUE(note.extractor);
    EXPECT_TRUE(note.writer);
    EXPECT_FALSE(note.protocol);
    EXPECT_EQ(note.extractorFormats, (std::unordered_set<std::string>{"PGM", "PPM"}));
    EXPECT_EQ(note.extractorExtensions.at("ppm"), "PPM");
    EXPECT_EQ(note.writerExtensions.at("raw"), "RAW");
    const auto protocol = velmar::PluginIdentityNote::parse("name p\nversion 1.0.0\nprotocol s3\n");
    EXPECT_EQ(protocol.schemes, (std::unordered_set<std::string>{"s3"}));
}

TEST(PluginIdentityNote, RefusesWhatItCannotRead) {
    // The refused texts are an empty text, a name without a version, an unknown keyword, and an
    // extension without '=' in a note that also lacks a version.
    for (const char* text : {"", "name x\n", "name x\nversion 1.0.0\nextractor A\ncolour blue\n",
                             "name x\nextractor A\nextractor-extensions a\n"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(velmar::PluginIdentityNote::parse(text), tessik::Error);
    }
}

TEST(PluginIdentityNote, ComesFromTheLibraryFileWithoutLoadingIt) {
    const auto note = velmar::PluginIdentityNote::read(VELMAR_TEST_GREY_PLUGIN);
    ASSERT_TRUE(note);
    EXPECT_EQ(note->name, "GreyTest");
    EXPECT_EQ(note->extractorFormats, (std::unordered_set<std::string>{"TGRY"}));
    // Files that are no library with a note have none.
    velmar::test::TempDir dir;
    velmar::test::writeBytes(dir.file("text.so"), {'h', 'i'});
    EXPECT_FALSE(velmar::PluginIdentityNote::read(dir.file("text.so")));
    EXPECT_FALSE(velmar::PluginIdentityNote::read(dir.file("missing.so")));
    // The test library without plugin objects also reads as having no note.
    EXPECT_FALSE(velmar::PluginIdentityNote::read(VELMAR_TEST_NOSYMBOLS_PLUGIN));
}

}  // namespace
