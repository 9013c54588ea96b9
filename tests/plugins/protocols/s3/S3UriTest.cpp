#include "S3Uri.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cctype>
#include <string_view>

#include "ExpectThrow.h"
#include "tessik/Error.h"

using velmar::s3::parseS3Uri;
using velmar::s3::percentDecode;
using velmar::s3::s3Uri;
using velmar::s3::uriEncode;

namespace {

// Spaces and bytes above 0x7F are accepted as typed and kept unchanged. '+' is never turned into a
// space. A leading slash and dot segments stay in the key. Bucket names may hold dots,
// underscores, upper case and hyphens.
TEST(S3UriParse, GivesTheBucketAndTheDecodedKey) {
    const struct {
        const char* uri;
        const char* bucket;
        const char* key;
    } cases[] = {
        {"s3://photos/2024/a.webp", "photos", "2024/a.webp"},
        {"S3://photos/a.webp", "photos", "a.webp"},  // the scheme in any case
        {"s3://photos/My%20Images/a+b.webp", "photos", "My Images/a+b.webp"},  // + stays +
        {"s3://photos/100%25.webp", "photos", "100%.webp"},
        {"s3://photos/%3F%23.webp", "photos", "?#.webp"},
        {"s3://photos/a b.webp", "photos", "a b.webp"},  // as typed in a shell
        {"s3://photos/\xc3\xa9t\xc3\xa9.webp", "photos", "\xc3\xa9t\xc3\xa9.webp"},
        {"s3://photos/%C3%A9t%C3%A9.webp", "photos", "\xc3\xa9t\xc3\xa9.webp"},
        {"s3://photos//a/../b/./c", "photos", "/a/../b/./c"},  // keys are not paths
        {"s3://photos", "photos", ""},                         // the bucket itself
        {"s3://photos/", "photos", ""},
        {"s3://my.old_Bucket-1/k", "my.old_Bucket-1", "k"},
    };
    for (const auto& c : cases) {
        const auto location = parseS3Uri(c.uri);
        EXPECT_EQ(location.bucket, c.bucket) << c.uri;
        EXPECT_EQ(location.key, c.key) << c.uri;
    }
}

TEST(S3UriParse, RefusesWhatItWouldHaveToGuessAtSayingWhy) {
    const std::pair<const char*, const char*> cases[] = {
        {"", "it does not start with s3://"},
        {"http://photos/a", "it does not start with s3://"},
        {"s3:/photos/a", "it does not start with s3://"},
        {"s3://", "no valid bucket name after s3://"},
        {"s3:///a", "no valid bucket name after s3://"},
        {"s3://user@photos/a", "no valid bucket name after s3://"},
        {"s3://photos:443/a", "no valid bucket name after s3://"},
        {"s3://pho*/a", "no valid bucket name after s3://"},
        {"s3://photos/a?versionId=1", "\"?\" and \"#\" are written %3F and %23 in a key"},
        {"s3://photos/a#top", "\"?\" and \"#\" are written %3F and %23 in a key"},
        {"s3://photos/100%.webp", "a \"%\" that starts no escape is written %25 in a key"},
        {"s3://photos/a%zz", "a \"%\" that starts no escape is written %25 in a key"},
        {"s3://photos/a%2", "a \"%\" that starts no escape is written %25 in a key"},
    };
    for (const auto& [uri, why] : cases) {
        EXPECT_THROW_EXACT(parseS3Uri(uri), tessik::InvalidArgument,
                           std::string("Invalid S3 URI: ") + uri + " (" + why + ")");
    }
}

// Whatever a key holds, the URI made for it parses back to it.
TEST(S3UriFormat, GivesEveryKeyBackWhenParsed) {
    // Bytes 1 through 255, each once, in a single key.
    std::string everyByte;
    for (int c = 1; c < 256; ++c)
        everyByte += static_cast<char>(c);
    for (const std::string& key : std::vector<std::string>{
             "a.webp", "a b.webp", "100%.webp", "a+b.webp", "?#[]@!$&'()*,;=.webp",
             "\xe7\x94\xbb\xe5\x83\x8f/\xc3\xa9t\xc3\xa9.webp", "a//b/../c/./d", "/lead", "trail/",
             "%25%20", everyByte}) {
        const std::string uri = s3Uri("photos", key);
        // Nothing in the URI a reader could take for anything else.
        EXPECT_TRUE(std::all_of(uri.begin() + 5, uri.end(), [](unsigned char c) {
            // Only letters, digits, the unreserved "-._~", the '/' separator and the '%' of
            // escapes may appear.
            return std::isalnum(c) || std::string_view("-._~/%").find(c) != std::string_view::npos;
        })) << uri;
        const auto location = parseS3Uri(uri);
        EXPECT_EQ(location.bucket, "photos");
        EXPECT_EQ(location.key, key) << uri;
    }
}

// Everything outside A–Z, a–z, 0–9 and "-._~" is escaped, with '/' kept only when keepSlash is
// true. For example, '*' becomes %2A and '=' becomes %3D.
TEST(S3UriFormat, EncodesAllButUnreservedCharactersAsSigningWants) {
    const struct {
        const char* text;
        bool keepSlash;
        const char* encoded;
    } cases[] = {
        {"AZaz09-._~", false, "AZaz09-._~"},
        {"a b+c", false, "a%20b%2Bc"},
        {"dir/file", true, "dir/file"},
        {"dir/file", false, "dir%2Ffile"},
        {"=&?#%*", false, "%3D%26%3F%23%25%2A"},
        {"\xc3\xa9", true, "%C3%A9"},  // upper-case hex, byte by byte
    };
    // Non-ASCII text is escaped byte by byte, so the two bytes C3 A9 give "%C3%A9".
    for (const auto& c : cases)
        EXPECT_EQ(uriEncode(c.text, c.keepSlash), c.encoded) << c.text;
}

TEST(S3UriFormat, DecodesListedKeysWithPlusAsSpace) {
    // With true, '+' decodes to a space, but %2B always decodes to '+'.
    EXPECT_EQ(percentDecode("a+b%2Bc%20d", true), "a b+c d");
    EXPECT_EQ(percentDecode("a+b%2Bc%20d", false), "a+b+c d");
    // A bare '%' that percentDecode keeps here is one that parseS3Uri refuses in a key.
    EXPECT_EQ(percentDecode("100%", false), "100%");  // not an escape: kept
}

}  // namespace
