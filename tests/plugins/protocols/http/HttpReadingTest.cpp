// A remote resource is read on demand: one block when it is opened, then the blocks that
// reads touch, with range requests and a small cache; one download into an unnamed file when
// the server ignores ranges or the file has no validator; an error when the file changes
// between two requests.
#include <gmock/gmock.h>
#include <chrono>
#include <cstdlib>
#include <random>

#include "ExpectThrow.h"
#include "HttpTestSupport.h"
#include "tessik/Error.h"

using namespace velmar::test;
using ::testing::HasSubstr;

namespace {

std::vector<std::uint8_t> randomBytes(std::size_t count, unsigned seed = 13) {
    std::mt19937 generator(seed);
    std::vector<std::uint8_t> bytes(count);
    for (auto& b : bytes)
        b = static_cast<std::uint8_t>(generator());
    return bytes;
}

struct HttpReading : ::testing::Test {
    std::vector<std::uint8_t> read(tessik::RandomAccess& source, std::uint64_t offset,
                                   std::uint64_t count) {
        std::vector<std::uint8_t> out(count);
        out.resize(source.readAt(offset, count, out.data()));
        return out;
    }
    std::vector<std::uint8_t> expected(std::uint64_t offset, std::uint64_t count) const {
        if (offset >= file.size())
            return {};
        const auto end = std::min<std::uint64_t>(file.size(), offset + count);
        return {file.begin() + static_cast<long>(offset), file.begin() + static_cast<long>(end)};
    }

    velmar::PluginLoader loader;
    std::shared_ptr<velmar::ProtocolPlugin> http = loader.load(pluginPath("velmar-http"))->protocol;
    ScopedHttpSettings scopedSettings{quickHttpSettings()};  // blocks of 4096 bytes, 4 kept
    ServedFolder served;
    // 16 blocks and a part: reads cross block ends and the end of the file.
    const std::vector<std::uint8_t> file = randomBytes(16 * 4096 + 123);
    const std::string uri = served.add("data.bin", file);
};

TEST_F(HttpReading, ReadsGiveTheFilesBytesWhateverTheServersWay) {
    const struct {
        std::uint64_t offset, count;
    } reads[] = {
        {0, 1},           {4095, 2},
        {20000, 20000},  // more blocks than the cache holds
        {16 * 4096, 123}, {file.size() - 1, 10},
        {file.size(), 5}, {0, file.size()},
        {12345, 1},
    };
    // Ranges honoured or ignored, bodies with a length or chunked.
    for (const char* query : {"", "?chunked=1", "?ranges=0", "?ranges=0&chunked=1"}) {
        SCOPED_TRACE(query);
        auto source = http->openRead(uri + query, {});
        EXPECT_EQ(source->size(), file.size());
        for (const auto& r : reads)
            EXPECT_EQ(read(*source, r.offset, r.count), expected(r.offset, r.count)) << r.offset;
    }
}

TEST_F(HttpReading, OpeningFetchesOneBlockAndReadsOnlyTheBlocksTheyTouch) {
    served.resetCount();
    auto source = http->openRead(uri, {});
    EXPECT_EQ(served.bytesSent(), 4096u);
    read(*source, 40000, 10);  // block 9
    EXPECT_EQ(served.bytesSent(), 2 * 4096u);
    read(*source, 40005, 10);  // cached
    read(*source, 0, 100);     // cached since opening
    EXPECT_EQ(served.bytesSent(), 2 * 4096u);
    read(*source, 4096 * 3 - 1, 2);  // the end of block 2 and the start of block 3: one request
    EXPECT_EQ(served.bytesSent(), 4 * 4096u);
    read(*source, 16 * 4096, 200);  // the short last block
    EXPECT_EQ(served.bytesSent(), 4 * 4096u + 123);
}

TEST_F(HttpReading, TheCacheKeepsTheBlocksUsedLast) {
    auto source = http->openRead(uri, {});  // block 0
    for (std::uint64_t block : {1, 2, 3, 0})
        read(*source, block * 4096, 1);  // four blocks fill the cache; 0 is used again
    served.resetCount();
    read(*source, 4 * 4096, 1);  // makes room by dropping block 1, the least recently used
    read(*source, 0, 1);
    read(*source, 3 * 4096, 1);
    EXPECT_EQ(served.bytesSent(), 4096u);
    read(*source, 1 * 4096, 1);
    EXPECT_EQ(served.bytesSent(), 2 * 4096u);
}

TEST_F(HttpReading, AServerIgnoringRangesSendsTheBodyOnceIntoAnUnnamedFile) {
    TempDir temporary;
    const char* previous = std::getenv("TMPDIR");
    const std::string saved = previous != nullptr ? previous : "";
    ::setenv("TMPDIR", temporary.path().c_str(), 1);
    served.resetCount();
    auto source = http->openRead(uri + "?ranges=0", {});
    previous != nullptr ? ::setenv("TMPDIR", saved.c_str(), 1) : ::unsetenv("TMPDIR");
    EXPECT_TRUE(std::filesystem::is_empty(temporary.path()));
    for (std::uint64_t offset : {0, 30000, 60000, 100})
        EXPECT_EQ(read(*source, offset, 5000), expected(offset, 5000));
    EXPECT_EQ(served.bytesSent(), file.size());
}

TEST_F(HttpReading, AFileThatChangesBetweenTwoRequestsIsAnError) {
    for (const char* query : {"?etag=changing", "?modified=changing"}) {
        auto source = http->openRead(uri + query, {});
        EXPECT_EQ(read(*source, 0, 10), expected(0, 10));
        EXPECT_THROW_EXACT(read(*source, 8192, 10), tessik::Error,
                           uri + query + " changed while it was being read");
    }
}

// The server's second version of data.bin, as long as the first, with other bytes: the
// "swap" flag serves it from the second answer on.
struct HttpReadingAChangingFile : HttpReading {
    HttpReadingAChangingFile() {
        served.add("second.bin", second);
        // A time of its own, so that Last-Modified tells the versions apart too.
        std::filesystem::last_write_time(
            served.file("second.bin"),
            std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
    }
    const std::vector<std::uint8_t> second = randomBytes(file.size(), 14);
};

TEST_F(HttpReadingAChangingFile, WithoutAValidatorTheFileIsReadWholeInOneVersion) {
    // No ETag and no Last-Modified, or only a weak ETag: nothing a range request could be
    // made conditional on.
    for (const char* query :
         {"?validators=none&swap=second.bin", "?validators=weak&swap=second.bin",
          "?validators=none&swap=second.bin&chunked=1"}) {
        SCOPED_TRACE(query);
        auto source = http->openRead(uri + query, {});
        EXPECT_EQ(source->size(), file.size());
        const auto whole = read(*source, 0, file.size());
        EXPECT_TRUE(whole == file || whole == second) << "the bytes of both versions mixed";
    }
}

TEST_F(HttpReading, AResourceOfOneBlockIsReadWithOneRequestWithoutValidators) {
    const std::string small = served.add("small.bin", randomBytes(4000));
    auto source = http->openRead(small + "?validators=none", {});
    EXPECT_EQ(read(*source, 0, 4000), readBytes(served.file("small.bin")));
    EXPECT_EQ(served.seen("Range"), std::vector<std::string>{"bytes=0-4095"});
}

TEST_F(HttpReadingAChangingFile, AChangeFoundByTheServerOrByTheValidatorsIsAnError) {
    for (const char* query : {
             "?swap=second.bin",                      // If-Range on the ETag: 200
             "?validators=etag&swap=second.bin",      // the same, with the ETag alone
             "?validators=modified&swap=second.bin",  // If-Range on Last-Modified: 200
             "?swap=second.bin&ifrange=412",          // the server refuses with 412
             "?swap=second.bin&ifrange=0",            // If-Range ignored: the ETag differs
             "?validators=modified&swap=second.bin&ifrange=0",  // Last-Modified differs
             "?redirect=/files/second.bin",  // a later request is sent to another file
             "?redirect=/files/second.bin%3Fifrange%3D0",
         }) {
        SCOPED_TRACE(query);
        auto source = http->openRead(uri + query, {});
        EXPECT_EQ(read(*source, 0, 10), expected(0, 10));
        EXPECT_THROW_EXACT(read(*source, 8192, 10), tessik::Error,
                           uri + query + " changed while it was being read");
    }
    // A redirect to the same version is no change.
    auto source = http->openRead(uri + "?redirect=/files/data.bin", {});
    EXPECT_EQ(read(*source, 0, file.size()), file);
}

TEST_F(HttpReading, LaterRangeRequestsAskForTheVersionOfTheFirst) {
    const struct {
        const char* query;
        ::testing::Matcher<std::string> validator;
    } cases[] = {
        {"", ::testing::StartsWith("\"")},  // the strong ETag rather than the date
        {"?validators=etag", ::testing::StartsWith("\"")},
        {"?validators=modified", ::testing::EndsWith(" GMT")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        ServedFolder server;
        const std::string u = server.add("data.bin", file);
        auto source = http->openRead(u + c.query, {});
        EXPECT_EQ(read(*source, 0, file.size()), file);
        const auto sent = server.seen("If-Range");
        ASSERT_GE(sent.size(), 3u);
        EXPECT_EQ(sent[0], "-");  // the first request has nothing to compare with
        for (std::size_t i = 1; i < sent.size(); ++i) {
            EXPECT_THAT(sent[i], c.validator);
            EXPECT_EQ(sent[i], sent[1]);
        }
    }
}

TEST_F(HttpReading, RedirectsAreFollowedUpToTheLimit) {
    tessik::HttpSettings settings = quickHttpSettings();
    settings.maxRedirects = 3;
    tessik::setHttpSettings(settings);
    auto source = http->openRead(served.url("/redirects/3/data.bin"), {});
    EXPECT_EQ(read(*source, 50000, 9000), expected(50000, 9000));
    const std::string tooMany = served.url("/redirects/4/data.bin");
    try {
        http->openRead(tooMany, {});
        ADD_FAILURE() << "four redirects were followed";
    } catch (const tessik::Error& error) {
        EXPECT_THAT(error.what(),
                    HasSubstr("Cannot transfer " + tooMany + ": Maximum (3) redirects followed"));
    }
}

TEST_F(HttpReading, CredentialsGoWithEveryRequestToTheirServer) {
    const auto withCredentials = [&](const std::string& path) {
        return "http://user:s3cret@127.0.0.1" + served.url(path).substr(16);
    };
    const std::string redirected = withCredentials("/redirect-to?url=/private/data.bin");
    for (const std::string& u : {withCredentials("/private/data.bin"), redirected}) {
        auto source = http->openRead(u, {});
        EXPECT_EQ(read(*source, 30000, 20000), expected(30000, 20000)) << u;
    }
    const std::string anonymous = served.url("/private/data.bin");
    EXPECT_THROW_EXACT(http->openRead(anonymous, {}), tessik::Error, "HTTP 401 for " + anonymous);
}

TEST_F(HttpReading, AnEmptyResourceOpensWithoutBytes) {
    const std::string empty = served.add("empty.bin", {});
    for (const std::string& u : {empty, empty + "?ranges=0", empty + "?chunked=1"}) {
        auto source = http->openRead(u, {});
        EXPECT_EQ(source->size(), 0u) << u;
        EXPECT_EQ(read(*source, 0, 10).size(), 0u) << u;
    }
}

TEST_F(HttpReading, AClosedSourceReadsNoMore) {
    auto source = http->openRead(uri, {});
    source->close();
    EXPECT_THROW_EXACT(read(*source, 0, 1), tessik::Error, uri + " is closed");
}

TEST(HttpSettings, BlocksAndCacheMustHoldSomething) {
    for (const auto& [block, cache] : {std::pair{0, 4}, std::pair{4096, 0}}) {
        tessik::HttpSettings settings;
        settings.blockBytes = static_cast<std::uint64_t>(block);
        settings.cacheBlocks = static_cast<std::uint64_t>(cache);
        EXPECT_THROW_EXACT(tessik::setHttpSettings(settings), tessik::InvalidArgument,
                           "HTTP block size and cache size must be positive");
    }
    const tessik::HttpSettings defaults;
    EXPECT_EQ(defaults.maxBodyBytes, (std::uint64_t{4} << 30) + 8);
    EXPECT_EQ(tessik::httpSettings().blockBytes, defaults.blockBytes);
}

}  // namespace
