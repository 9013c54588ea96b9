/*
 * Checks tessik::Uri on absolute URI texts. It splits a URI into scheme, authority parts, path,
 * query and fragment, and it percent-decodes the path. It shows itself without a password and
 * refuses any text that is not an absolute URI with InvalidArgument. Each test builds a Uri from
 * one string and reads its accessors, so no state passes between tests.
 */
#include "tessik/Uri.h"

#include <gtest/gtest.h>

#include "ExpectThrow.h"
#include "tessik/Error.h"

namespace {

TEST(Uri, SplitsAnAbsoluteUriIntoItsParts) {
    // The scheme is written in upper case here. scheme() gives it lower-cased, while toString()
    // below gives back the text as written.
    const tessik::Uri uri("HTTPS://user@example.org:8443/a%20b/c.webp?x=1#top");
    EXPECT_EQ(uri.scheme(), "https");
    EXPECT_TRUE(uri.hasAuthority());
    EXPECT_EQ(uri.userInfo(), "user");
    EXPECT_EQ(uri.host(), "example.org");
    EXPECT_EQ(uri.port(), "8443");
    EXPECT_EQ(uri.path(), "/a%20b/c.webp");
    EXPECT_EQ(uri.decodedPath(), "/a b/c.webp");
    EXPECT_EQ(uri.query(), "x=1");
    EXPECT_EQ(uri.fragment(), "top");
    EXPECT_EQ(uri.toString(), "HTTPS://user@example.org:8443/a%20b/c.webp?x=1#top");
}

TEST(Uri, KeepsAbsentQueryAndFragmentApartFromEmptyOnes) {
    const tessik::Uri plain("file:///tmp/a.webp");
    EXPECT_FALSE(plain.query().has_value());
    EXPECT_FALSE(plain.fragment().has_value());
    // A '?' or '#' with nothing after it gives an empty string, and a URI without them gives no
    // value, so query() and fragment() are optionals that keep the two cases apart.
    const tessik::Uri empty("http://h/p?#");
    EXPECT_EQ(empty.query(), "");
    EXPECT_EQ(empty.fragment(), "");
}

TEST(Uri, ShowsItselfWithoutAPassword) {
    const struct {
        const char* text;
        const char* shown;
    } cases[] = {
        {"http://user:s3cret@h:80/a?q#f", "http://user@h:80/a?q#f"},
        {"https://user:@h/a", "https://user@h/a"},            // an empty password
        {"http://us%3Aer:p%40ss@h/a", "http://us%3Aer@h/a"},  // encoded ':' and '@'
        {"http://user@h/a", "http://user@h/a"},               // nothing to hide
        {"HTTP://h/a", "HTTP://h/a"},                         // as written otherwise
        {"file:///tmp/a.webp", "file:///tmp/a.webp"},
    };
    // The input text is streamed into the failure message, so a failing case names the URI it came
    // from.
    for (const auto& c : cases)
        EXPECT_EQ(tessik::Uri(c.text).toDisplayString(), c.shown) << c.text;
}

TEST(Uri, RefusesWhatIsNotAnAbsoluteUri) {
    const char* refused[] = {
        "",                     // empty
        "relative/path.webp",   // no scheme
        "http://a b/",          // space
        "http://h/%zz",         // bad percent escape
        "file:///C:\\data\\a",  // backslashes
        "1http://h/",           // scheme must start with a letter
    };
    for (const char* text : refused) {
        // The expected message is "Invalid URI: " followed by the refused text itself.
        EXPECT_THROW_EXACT(tessik::Uri{text}, tessik::InvalidArgument,
                           std::string("Invalid URI: ") + text);
    }
}

}  // namespace
