#include "FileUri.h"

#include <gtest/gtest.h>
#include <boost/system/system_error.hpp>

#include "ExpectThrow.h"
#include "tessik/Error.h"

using velmar::filesystem::isFileUri;
using velmar::filesystem::uriToLocalPath;

namespace {

TEST(FileUriToPath, KeepsTheLeadingSlashOfAbsolutePathsAndDropsItBeforeDrives) {
    const std::pair<const char*, const char*> cases[] = {
        {"file:///C:/data/a.png", "C:/data/a.png"},
        {"file:///C:/My%20Images/a+b.png", "C:/My Images/a+b.png"},
        {"file:///C:/data/a.png?v=2#top", "C:/data/a.png"},
        {"file:///tmp/a.png", "/tmp/a.png"},
        {"file://server/share/a.png", "/share/a.png"},
        {"file://C:/data/a.png", "/data/a.png"},  // C: is a host with an empty port
        {"file:////server/share/a.png", "//server/share/a.png"},
        {"file:C:/data/a.png", "C:/data/a.png"},
        {"data/a.png", "data/a.png"},
        {"C:/data/a.png", "/data/a.png"},  // C is the scheme
        {"other:/data/a.png", "/data/a.png"},
        {"file:///tmp/a%2Fb.png", "/tmp/a/b.png"},  // an encoded slash is decoded too
        {"file:///", "/"},
    };
    for (const auto& [uri, path] : cases)
        EXPECT_EQ(uriToLocalPath(uri), path) << uri;
}

TEST(FileUriToPath, RefusesAnEmptyPathWithTheUri) {
    for (const char* uri : {"file://server", "file:", "?q", ""}) {
        EXPECT_THROW_EXACT(uriToLocalPath(uri), tessik::InvalidArgument,
                           std::string("URI does not contain a valid path: ") + uri);
    }
}

// "%00" decodes to a NUL, where the system would cut the path short and open another file.
TEST(FileUriToPath, RefusesAPathWithANulCharacter) {
    for (const char* uri :
         {"file:///srv/img/victim%00.webp", "file:///%00", "a%00", "file://host/x/%00/y?q=%00"}) {
        EXPECT_THROW_EXACT(uriToLocalPath(uri), tessik::InvalidArgument,
                           std::string("URI names a path with a NUL character: ") + uri);
    }
    EXPECT_EQ(uriToLocalPath("file:///a?q=%00#%00"), "/a");  // not in the path: no harm
}

TEST(FileUriToPath, PassesOnTheUriLibrarysErrorForWhatIsNotAUriReference) {
    for (const char* uri : {"file:///C:\\data\\a.png", "file:///a b.png", "file:///a%zz.png"}) {
        EXPECT_THROW(uriToLocalPath(uri), boost::system::system_error) << uri;
    }
}

TEST(FileUriToPath, RecognisesFileUrisInAnyCase) {
    EXPECT_TRUE(isFileUri("file:///tmp/a"));
    EXPECT_TRUE(isFileUri("FILE:///tmp/a"));
    EXPECT_FALSE(isFileUri("/tmp/a"));
    EXPECT_FALSE(isFileUri("C:/tmp/a"));
    EXPECT_FALSE(isFileUri("http://h/a"));
}

}  // namespace
