/*
 * Checks how velmar::ImageLocation reads a location text, either a plain path or an absolute URI.
 * It gives the scheme, the percent-decoded path, the lower-case extension of the last name,
 * whether the location is local, and the file name. The kGood table drives the main test, and each
 * row's last field says what the row shows and is printed with any failure.
 */
#include "velmar/ImageLocation.h"

#include <gtest/gtest.h>

#include "ExpectThrow.h"
#include "tessik/Error.h"

namespace {

// One expected reading of a location text. An empty scheme marks a plain path, not a URI.
struct Good {
    const char* text;
    const char* scheme;
    const char* path;
    const char* extension;
    bool local;
    const char* why;
};

// The rows show that a scheme needs two or more characters, a letter first and no space, so drive
// letters and names with colons stay paths. They also show that a file URI counts as local only
// without a host or with localhost.
const Good kGood[] = {
    {"photo.webp", "", "photo.webp", "webp", true, "a relative path"},
    {"/srv/in/Photo.WEBP", "", "/srv/in/Photo.WEBP", "webp", true, "extension in lower case"},
    {"dir.v2/name", "", "dir.v2/name", "", true, "a dot in a folder is no extension"},
    {"archive.tar.gz", "", "archive.tar.gz", "gz", true, "the last dot counts"},
    {".hidden", "", ".hidden", "", true, "a leading dot starts a hidden name"},
    {"out/", "", "out/", "", true, "a folder"},
    {"C:/images/a.png", "", "C:/images/a.png", "png", true, "a drive letter is no scheme"},
    {"a:b.webp", "", "a:b.webp", "webp", true, "one letter before the colon"},
    {"9p:x.webp", "", "9p:x.webp", "webp", true, "a scheme starts with a letter"},
    {"my file:1.webp", "", "my file:1.webp", "webp", true, "a space is no scheme character"},
    {"file:///tmp/a%20b.webp", "file", "/tmp/a b.webp", "webp", true, "percent-decoded"},
    {"FILE://localhost/tmp/x.pam", "file", "/tmp/x.pam", "pam", true, "localhost is here"},
    {"file://server/share/x.webp", "file", "/share/x.webp", "webp", false, "another host"},
    {"http://127.0.0.1:8080/i/a.webp?size=2#top", "http", "/i/a.webp", "webp", false,
     "query and fragment apart"},
    {"https://example.org/", "https", "/", "", false, "no file name"},
    {"svn+ssh://h/p.webp", "svn+ssh", "/p.webp", "webp", false, "scheme characters"},
};

TEST(ImageLocation, SplitsPathsAndUris) {
    for (const auto& c : kGood) {
        SCOPED_TRACE(std::string(c.text) + ": " + c.why);
        const velmar::ImageLocation location(c.text);
        EXPECT_EQ(location.text(), c.text);
        EXPECT_EQ(location.scheme(), c.scheme);
        // isUri() must be true exactly when the row expects a scheme.
        EXPECT_EQ(location.isUri(), std::string(c.scheme) != "");
        EXPECT_EQ(location.path(), c.path);
        EXPECT_EQ(location.extension(), c.extension);
        EXPECT_EQ(location.isLocal(), c.local);
    }
}

TEST(ImageLocation, FileNameIsTheLastNameOfThePath) {
    EXPECT_EQ(velmar::ImageLocation("x/y/a.png").fileName(), "a.png");
    EXPECT_EQ(velmar::ImageLocation("a.png").fileName(), "a.png");
    EXPECT_EQ(velmar::ImageLocation("http://h/d/b.webp?q").fileName(), "b.webp");
    // A path ending in a slash has an empty file name. For a URI the query is kept apart, so "?q"
    // is not part of b.webp.
    EXPECT_EQ(velmar::ImageLocation("x/").fileName(), "");
}

TEST(ImageLocation, RefusesAnEmptyTextAndABrokenUri) {
    EXPECT_THROW_EXACT(velmar::ImageLocation(""), tessik::InvalidArgument, "Empty image location");
    for (const char* text : {"http://[::1/a.webp", "http://h/a b.webp"}) {
        EXPECT_THROW_EXACT(velmar::ImageLocation{text}, tessik::InvalidArgument,
                           std::string("Invalid URI: ") + text);
    }
}

}  // namespace
