// A remote resource is read on demand: one block when it is opened, then the blocks that
// reads touch, with range requests and a small cache; one download into an unnamed file when
// the server ignores ranges; an error when the file changes between two requests.
#include <gmock/gmock.h>
#include <cstdlib>
#include <random>

#include "ExpectThrow.h"
#include "HttpTestSupport.h"
#include "tessik/Error.h"

using namespace velmar::test;
using ::testing::HasSubstr;

namespace {

std::vector<std::uint8_t> randomBytes(std::size_t count) {
    std::mt19937 generator(13);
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
