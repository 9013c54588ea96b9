// The "s3" plugin against a real S3 server (moto) on 127.0.0.1: objects written and read
// back under keys of any character, existence, listings of thousands of keys, lazy reads of
// large objects, uploads in one request or in parts, and uploads that fail midway.
#include <gmock/gmock.h>
#include <algorithm>
#include <chrono>
#include <iostream>
#include <set>

#include "ExpectThrow.h"
#include "S3TestSupport.h"
#include "S3Uri.h"
#include "WebPFixtures.h"
#include "WebPTestSupport.h"
#include "velmar/Exceptions.h"

using namespace velmar::test;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

// 1 << 20 is 1,048,576, which fits in int before it widens to uint64_t. Products such as 100 *
// kMiB are computed in 64 bits.
constexpr std::uint64_t kMiB = 1 << 20;

// Requests of the server's log that start with `start` ("PUT /bkt/big?partNumber").
std::size_t countRequests(const std::vector<std::string>& requests, const std::string& start) {
    // rfind(start, 0) can only match at position 0, so this is a starts-with test; each match
    // counts one logged request.
    return static_cast<std::size_t>(
        std::count_if(requests.begin(), requests.end(),
                      [&](const std::string& r) { return r.rfind(start, 0) == 0; }));
}

// The keys the server stores in a bucket, decoded.
std::set<std::string> storedKeys(const TestS3Server& server, const std::string& bucket) {
    // Decoding with false keeps '+' as '+', so a stored "a+b.webp" compares equal to the key the
    // test wrote. The set ignores the order of the server's output.
    std::set<std::string> keys;
    for (const auto& key : server.keys(bucket))
        keys.insert(velmar::s3::percentDecode(key, false));
    return keys;
}

// Each URI is paired with the key the server must store. Escapes are decoded, raw spaces are kept,
// '+' stays '+', and doubled slashes and dot segments survive because keys are not paths.
TEST(S3Plugin, WritesAndReadsBackObjectsUnderKeysOfAnyCharacter) {
    VELMAR_SKIP_WITHOUT_S3_SERVER();
    // Each request's signature checked over the path as sent, as Amazon S3 checks it.
    S3Fixture s3({"--bucket", "bkt", "--user", "--verify"});
    const std::pair<const char*, const char*> objects[] = {
        {"s3://bkt/plain.webp", "plain.webp"},
        {"s3://bkt/My%20Images/a%20b.webp", "My Images/a b.webp"},
        {"s3://bkt/typed as is.webp", "typed as is.webp"},
        {"s3://bkt/100%25.webp", "100%.webp"},
        {"s3://bkt/a+b.webp", "a+b.webp"},
        {"s3://bkt/%E7%94%BB%E5%83%8F/%C3%A9t%C3%A9.webp",
         "\xe7\x94\xbb\xe5\x83\x8f/\xc3\xa9t\xc3\xa9.webp"},
        {"s3://bkt/%3F%23%5B%5D*=&;,$@!'()~", "?#[]*=&;,$@!'()~"},
        {"s3://bkt/a//b", "a//b"},
        {"s3://bkt/dir/../x/./y", "dir/../x/./y"},
    };
    std::set<std::string> keys;
    // Each object gets its own seed and length 1000 + seed, so reading back another object's bytes
    // fails the comparison. The fifth entry, a+b.webp, gets seed 4 and 1004 bytes.
    unsigned seed = 0;
    for (const auto& [uri, key] : objects) {
        SCOPED_TRACE(uri);
        const auto bytes = objectBytes(1000 + seed, seed);
        ++seed;
        s3.write(uri, bytes);
        EXPECT_TRUE(s3.plugin().exists(uri));
        EXPECT_EQ(s3.read(uri), bytes);
        keys.insert(key);
    }
    // Nine writes give nine distinct stored keys and nothing else.
    EXPECT_EQ(storedKeys(s3.server, "bkt"), keys);
    // The listing names each object by a URI that opens it.
    const auto listed = s3.plugin().list("", "s3://bkt/");
    EXPECT_EQ(listed.size(), keys.size());
    for (const auto& uri : listed) {
        SCOPED_TRACE(uri);
        // Listed URIs may be spelled differently from the ones written, so they are compared by
        // their decoded key.
        EXPECT_EQ(keys.count(velmar::s3::parseS3Uri(uri).key), 1u);
        EXPECT_TRUE(s3.plugin().exists(uri));
    }
    // The listing spells '+' as %2B. objectBytes(1004, 4) rebuilds the bytes written for a+b.webp.
    EXPECT_EQ(s3.read(*listed.find("s3://bkt/a%2Bb.webp")), objectBytes(1004, 4));
    // The check is a check: a wrong secret fails it.
    s3.environment.set({{"AWS_SECRET_ACCESS_KEY", "not-" + s3.server.user.secret}});
    EXPECT_EQ(errorOf([&] { s3.read("s3://bkt/a+b.webp"); }),
              "HTTP 403 for s3://bkt/a+b.webp: SignatureDoesNotMatch: Checked by the test server: "
              "the signature of the request as sent is another");
}

TEST(S3Plugin, TellsWhetherObjectsAndBucketsExist) {
    VELMAR_SKIP_WITHOUT_S3_SERVER();
    S3Fixture s3({"--bucket", "bkt", "--text", "bkt", "there", "x", "--user", "--auth"});
    const std::pair<const char*, bool> cases[] = {
        {"s3://bkt/there", true},   {"s3://bkt/missing", false}, {"s3://bkt/ther", false},
        {"s3://bkt", true},         {"s3://bkt/", true},         {"s3://nobucket", false},
        {"s3://nobucket/k", false},
    };
    for (const auto& [uri, exists] : cases)
        EXPECT_EQ(s3.plugin().exists(uri), exists) << uri;
    // Any other answer is an error that names its status, never a "no".
    s3.environment.set({{"AWS_SECRET_ACCESS_KEY", "not-" + s3.server.user.secret}});
    // A refused request throws with its status instead of reporting the object as absent.
    EXPECT_THROW_EXACT(s3.plugin().exists("s3://bkt/there"), tessik::Error,
                       "HTTP 403 for s3://bkt/there");
}

TEST(S3Plugin, ListsThousandsOfKeysPageByPageUnderTheFileListingRules) {
    VELMAR_SKIP_WITHOUT_S3_SERVER();
    // --fill creates many/00000.webp through many/02499.webp. Together with the two --text keys,
    // the bucket holds 2502 keys.
    S3Fixture s3({"--bucket", "bkt", "--fill", "bkt", "many/", "2500", "--text", "bkt",
                  "many/sub/deep.webp", "x", "--text", "bkt", "other.webp", "x", "--user",
                  "--verify"});
    // The time is only printed, never asserted.
    const auto started = std::chrono::steady_clock::now();
    const auto all = s3.plugin().list("", "s3://bkt/many/");
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
    std::cout << "listing 2501 keys took " << took.count() << " s\n";
    // 2500 filled keys plus many/sub/deep.webp give 2501; other.webp lies outside the prefix.
    EXPECT_EQ(all.size(), 2501u);
    EXPECT_EQ(all.count("s3://bkt/many/00000.webp"), 1u);
    EXPECT_EQ(all.count("s3://bkt/many/02499.webp"), 1u);
    EXPECT_EQ(all.count("s3://bkt/many/sub/deep.webp"), 1u);
    // Three pages of at most 1000 keys, each asked for with the prefix.
    const auto requests = s3.server.requests();
    // 2501 keys at no more than 1000 per page make 3 pages. The first request has no token and the
    // next two carry one.
    EXPECT_EQ(countRequests(requests, "GET /bkt?"), 3u);
    EXPECT_EQ(countRequests(requests, "GET /bkt?continuation-token="), 2u);
    // Every request logged since the server started carries the prefix, so no page lists the whole
    // bucket.
    for (const auto& r : requests)
        EXPECT_THAT(r, HasSubstr("prefix=many%2F"));

    const std::pair<const char*, std::size_t> patterns[] = {
        {"s3://bkt/many/*.webp", 2500},  // an asterisk stays within one "folder"
        {"s3://bkt/many/*7.webp", 250}, {"s3://bkt/many/01*", 1000}, {"s3://bkt/many/*/*", 1},
        {"s3://bkt/many/0000", 10},  // what follows a match is accepted
        {"s3://bkt/*", 2502},           {"s3://bkt", 2502},          {"s3://bkt/none*", 0},
    };
    for (const auto& [pattern, count] : patterns)
        EXPECT_EQ(s3.plugin().list("", pattern).size(), count) << pattern;
    // A host equal to the pattern's bucket gives the same result as an empty host.
    EXPECT_EQ(s3.plugin().list("bkt", "s3://bkt/many/*7.webp").size(), 250u);
}

TEST(S3Plugin, RefusesAListingOfAnotherBucketThanTheHostSays) {
    // No skip here, because the refusal comes before any request is made.
    const S3PluginLibrary s3;
    EXPECT_THROW_EXACT(
        s3.plugin().list("other", "s3://bkt/*"), tessik::InvalidArgument,
        "S3 listing takes its bucket from the pattern s3://bkt/*; the host other must be empty "
        "or that bucket");
}

TEST(S3Plugin, ReadsARegionOfALargeObjectMovingLittleOfIt) {
    VELMAR_SKIP_WITHOUT_S3_SERVER();
    constexpr std::uint64_t size = 100 * kMiB;
    // --object fills big.bin so that byte i is i % 251, as patternBytes rebuilds it.
    S3Fixture s3({"--bucket", "bkt", "--object", "bkt", "big.bin", std::to_string(size), "--user",
                  "--verify"});
    // Resetting the count means bytesSent measures only what openRead and readAt move.
    s3.server.resetCount();
    const auto source = s3.plugin().openRead("s3://bkt/big.bin", {});
    // The size is known without reading the body.
    EXPECT_EQ(source->size(), size);
    EXPECT_EQ(source->description(), "s3://bkt/big.bin");
    // The offset is 70 × 1,048,576 + 4321 = 73,404,641; the count is 65,536.
    constexpr std::uint64_t offset = 70 * kMiB + 4321, count = 64 * 1024;
    std::vector<std::uint8_t> region(count);
    ASSERT_EQ(source->readAt(offset, count, region.data()), count);
    EXPECT_EQ(region, patternBytes(offset, count));
    const std::uint64_t moved = s3.server.bytesSent();
    std::cout << "reading 64 KiB of a 100 MiB object moved " << moved << " bytes\n";
    // The limit is 104,857,600 / 100 = 1,048,576 bytes. Fetching the whole object would exceed it
    // a hundred times over.
    EXPECT_LT(moved, size / 100);
}

TEST(S3Plugin, SendsSmallObjectsInOneRequestAndLargeOnesInParts) {
    VELMAR_SKIP_WITHOUT_S3_SERVER();
    S3Fixture s3({"--bucket", "bkt", "--user", "--verify"});
    // A parts value of 0 means a single PUT. The threshold case of exactly 16 MiB still goes in
    // one request, so the limit is inclusive.
    const struct {
        const char* name;
        std::uint64_t size;
        std::size_t parts;
    } cases[] = {
        {"empty", 0, 0},
        {"small", kMiB + 1, 0},
        {"threshold", 16 * kMiB, 0},
        {"large", 20 * kMiB + 3, 3},
    };
    unsigned seed = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string uri = std::string("s3://bkt/") + c.name;
        // Pre-increment gives seeds 1 through 4.
        const auto bytes = objectBytes(c.size, ++seed);
        s3.write(uri, bytes);
        EXPECT_EQ(s3.read(uri), bytes);
        // The log holds every request so far. Filtering by "/bkt/<name>?" keeps each case to its
        // own object, and the '?' ends the path there.
        const auto requests = s3.server.requests();
        const std::string path = std::string("/bkt/") + c.name + "?";
        EXPECT_EQ(countRequests(requests, "PUT " + path + "partNumber="), c.parts);
        // In a multipart upload every PUT is a part, so the number of PUTs equals the number of
        // parts.
        EXPECT_EQ(countRequests(requests, "PUT " + path), c.parts == 0 ? 1u : c.parts);
        // Only the completing POST carries uploadId=; the POST that starts the upload carries
        // "uploads" instead.
        EXPECT_EQ(countRequests(requests, "POST " + path + "uploadId="), c.parts == 0 ? 0u : 1u);
    }
    // Every multipart upload was completed, so none is left pending.
    EXPECT_TRUE(s3.server.uploadsInProgress("bkt").empty());
}

TEST(S3Plugin, AnUploadThatFailsMidwayLeavesNoObjectAndNoUploadBehind) {
    VELMAR_SKIP_WITHOUT_S3_SERVER();
    S3Fixture s3({"--bucket", "bkt", "--user", "--verify"});
    // n picks which matching request fails, counted from the fail call. The cases are: part 2
    // dropped, part 3 answered 500, completion answered 500, completion answered 200 with an error
    // document, and the upload start answered 500.
    const struct {
        const char* method;
        const char* parameter;
        int n;
        const char* mode;
        const char* cause;
    } failures[] = {
        {"PUT", "partNumber", 2, "drop", "Cannot transfer s3://bkt/k (part 2): "},
        {"PUT", "partNumber", 3, "500", "HTTP 500 for s3://bkt/k (part 3): InternalError: "},
        {"POST", "uploadId", 1, "500", "HTTP 500 for s3://bkt/k: InternalError: "},
        {"POST", "uploadId", 1, "200", "Cannot complete the upload of s3://bkt/k: InternalError: "},
        {"POST", "uploads", 1, "500", "HTTP 500 for s3://bkt/k: InternalError: "},
    };
    // 20 MiB is above the 16 MiB single-request limit, so every case goes multipart.
    const auto bytes = objectBytes(20 * kMiB, 7);
    for (const auto& f : failures) {
        SCOPED_TRACE(std::string(f.method) + " " + f.parameter + " " + f.mode);
        s3.server.fail(f.method, f.parameter, f.n, f.mode);
        auto stream = s3.plugin().openWrite("s3://bkt/k", {});
        // The whole buffer is accepted; failures only surface at close, since a stream sends
        // nothing before close, as the next test shows.
        ASSERT_EQ(stream->write(bytes.size(), bytes.data()), bytes.size());
        EXPECT_THAT(errorOf([&] { stream->close(); }), StartsWith(f.cause));
        EXPECT_FALSE(stream->isOpen());
        // After each failure, no object and no unfinished upload remain.
        EXPECT_TRUE(s3.server.keys("bkt").empty());
        EXPECT_TRUE(s3.server.uploadsInProgress("bkt").empty());
        EXPECT_FALSE(s3.plugin().exists("s3://bkt/k"));
        EXPECT_NO_THROW(stream->close());  // sends nothing again
    }
    const auto requests = s3.server.requests();
    // Only four cases had an upload to abort. When the start of the upload fails, there is no
    // uploadId for a DELETE.
    EXPECT_EQ(countRequests(requests, "DELETE /bkt/k?uploadId="), 4u);
}

TEST(S3Plugin, AStreamDestroyedWithoutCloseSendsNothing) {
    VELMAR_SKIP_WITHOUT_S3_SERVER();
    S3Fixture s3({"--bucket", "bkt", "--user"});
    // 3 bytes and 20 MiB are below and above the single-request limit.
    for (const std::uint64_t size : {std::uint64_t{3}, 20 * kMiB}) {
        auto stream = s3.plugin().openWrite("s3://bkt/dropped", {});
        const auto bytes = objectBytes(size, 1);
        stream->write(bytes.size(), bytes.data());
    }
    // Not even the start of a multipart upload was sent.
    EXPECT_TRUE(s3.server.requests().empty());
    EXPECT_TRUE(s3.server.keys("bkt").empty());
}

TEST(S3Plugin, AWebPImageOpensThroughTheObjectStore) {
    VELMAR_SKIP_WITHOUT_S3_SERVER();
    S3Fixture s3({"--bucket", "bkt", "--user"});
    WebPPlugin webp;
    const auto file = makeWebP(96, 64);
    s3.write("s3://bkt/pictures/a.webp", file);
    // The WebP extractor reads the remote object through the plugin's source.
    const auto remote = webp.extractor().createExtractor(
        s3.plugin().openRead("s3://bkt/pictures/a.webp", {}), "WEBP", {});
    TempDir dir;
    writeBytes(dir.file("a.webp"), file);
    const auto local = webp.open(dir.file("a.webp"));
    // Shape and decoded contents must match the same file opened locally.
    EXPECT_EQ(remote->shape(), local->shape());
    EXPECT_EQ(readAll(*remote), readAll(*local));
}

TEST(S3Plugin, RefusesUrisThatNameNoObject) {
    // No server is needed, because every call here throws before any request.
    const S3PluginLibrary library;
    auto& s3 = library.plugin();
    // A URI naming only the bucket parses but names no object to open.
    for (const char* uri : {"s3://bkt", "s3://bkt/"}) {
        EXPECT_THROW_EXACT(s3.openRead(uri, {}), tessik::InvalidArgument,
                           std::string("S3 URI names no object: ") + uri);
        EXPECT_THROW_EXACT(s3.openWrite(uri, {}), tessik::InvalidArgument,
                           std::string("S3 URI names no object: ") + uri);
    }
    for (const char* uri : {"", "http://host/a", "s3://bkt/a?x", "s3://bkt/100%"}) {
        EXPECT_THROW(s3.openRead(uri, {}), tessik::InvalidArgument) << uri;
        EXPECT_THROW(s3.openWrite(uri, {}), tessik::InvalidArgument) << uri;
        EXPECT_THROW(s3.exists(uri), tessik::InvalidArgument) << uri;
        EXPECT_THROW(s3.list("", uri), tessik::InvalidArgument) << uri;
    }
    // Credentials come from the environment, as the fixture sets it, not through addCredentials.
    EXPECT_THROW_EXACT(s3.addCredentials("a", "b", "c"), velmar::UnsupportedOperation,
                       "Adding credentials is not supported for S3 protocol");
}

}  // namespace
