/*
 * Runs sendHttpRequest against a local ServedFolder server. It covers each method with and without
 * a body, and checks the refusals of bad methods, headers, body ranges and keys before anything is
 * sent. It also covers accepted statuses, redirects, a cap on reply size, and a reply that comes
 * before the whole body was sent. The last tests cover AWS Signature Version 4 signing, including
 * a signed read through openURIRead that follows no redirect. served.seen(name) lists the values
 * of one header over the requests the server received, which is how the tests see what was sent.
 */
#include "tessik/HttpRequest.h"

#include <gmock/gmock.h>
#include <openssl/sha.h>
#include <sstream>

#include "ExpectThrow.h"
#include "HttpTestSupport.h"
#include "tessik/Error.h"
#include "tessik/StreamAccessFactory.h"
#include "tessik/Uri.h"

using namespace velmar::test;
using tessik::HttpReply;
using tessik::HttpRequest;
using tessik::HttpRequestOptions;
using tessik::sendHttpRequest;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

// Returns the message of a tessik::Error thrown by `call`, or "<no error>" when it returns; other
// exceptions pass through.
std::string messageOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const tessik::Error& error) {
        return error.what();
    }
    return "<no error>";
}

// Lower-case hex SHA-256, the form used both by the echo reply and by the x-amz-content-sha256
// header.
std::string sha256Hex(const std::vector<std::uint8_t>& bytes) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(bytes.data(), bytes.size(), digest);
    std::string hex;
    for (unsigned char byte : digest)
        hex += fmt::format("{:02x}", byte);
    return hex;
}

std::vector<std::uint8_t> countingBytes(std::size_t count) {
    std::vector<std::uint8_t> bytes(count);
    for (std::size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 31 + i / 253);
    return bytes;
}

// A body of `size` bytes from `offset` of `bytes`.
tessik::HttpRequestBody bodyOf(const std::vector<std::uint8_t>& bytes, std::uint64_t offset,
                               std::uint64_t size) {
    // The range is not checked here; sendHttpRequest refuses one that runs past the memory.
    return {tessik::RandomAccessFactory::fromMemory(bytes), offset, size};
}

tessik::AwsSignature testKeys() {
    tessik::AwsSignature keys;
    keys.accessKeyId = "AKIDTESTKEY";
    keys.secretAccessKey = "Secret/Key+Never=Shown0123456789";
    keys.sessionToken = "Session+Token/Never=Shown0123456789";
    keys.region = "eu-west-3";
    return keys;
}

struct HttpRequestFixture : ::testing::Test {
    HttpReply send(HttpRequest request, const HttpRequestOptions& options = {}) const {
        return sendHttpRequest(request, options);
    }
    HttpRequest request(const std::string& method, const std::string& path) const {
        HttpRequest r;
        r.method = method;
        r.url = served.url(path);
        return r;
    }

    ScopedHttpSettings settings{quickHttpSettings()};
    ServedFolder served;
};

TEST_F(HttpRequestFixture, SendsEachMethodWithItsBody) {
    // Each case pairs a method with an optional (offset, size) range of these 3 MiB, including a
    // zero-size body and bodies on GET and DELETE.
    const auto bytes = countingBytes(3 << 20);
    const struct {
        const char* method;
        std::optional<std::pair<std::uint64_t, std::uint64_t>> body;  // offset and size
    } cases[] = {
        {"GET", std::nullopt},     {"HEAD", std::nullopt},         {"DELETE", std::nullopt},
        {"POST", std::nullopt},    {"POST", std::pair{100, 5000}}, {"PUT", std::pair{0, 3u << 20}},
        {"PUT", std::pair{7, 0}},  {"PUT", std::nullopt},          {"DELETE", std::pair{1, 10}},
        {"GET", std::pair{2, 20}},
    };
    for (const auto& c : cases) {
        HttpRequest r = request(c.method, "/echo");
        std::vector<std::uint8_t> sent;
        if (c.body) {
            r.body = bodyOf(bytes, c.body->first, c.body->second);
            sent.assign(
                bytes.begin() + static_cast<std::ptrdiff_t>(c.body->first),
                bytes.begin() + static_cast<std::ptrdiff_t>(c.body->first + c.body->second));
        }
        const HttpReply reply = send(r);
        SCOPED_TRACE(c.method);
        EXPECT_EQ(reply.status, 200);
        EXPECT_EQ(reply.header("x-method"), c.method);
        EXPECT_EQ(reply.header("X-METHOD"), c.method);  // names compare without case
        // The echo endpoint answers with the method, the body's size and its hash, so a body cut
        // short or taken from the wrong offset shows here.
        const std::string echo = fmt::format("{} {} {}", c.method, sent.size(), sha256Hex(sent));
        // A HEAD reply has no body, yet its Content-Length is that of the echo the same request
        // would get.
        EXPECT_EQ(reply.body, std::string(c.method) == "HEAD" ? "" : echo);
        EXPECT_EQ(reply.header("Content-Length"), std::to_string(echo.size()));
    }
}

TEST_F(HttpRequestFixture, RefusesARequestItCannotSendAsGiven) {
    const auto bytes = countingBytes(10);
    const auto withBody = [&](std::uint64_t offset, std::uint64_t size) {
        HttpRequest r = request("PUT", "/echo");
        r.body = bodyOf(bytes, offset, size);
        return r;
    };
    HttpRequest noSource = request("PUT", "/echo");
    noSource.body = tessik::HttpRequestBody{};
    const auto withHeader = [&](const std::string& name, const std::string& value) {
        HttpRequest r = request("GET", "/echo");
        r.headers = {{name, value}};
        return r;
    };
    const auto withMethod = [&](const std::string& method) { return request(method, "/echo"); };
    HttpRequest file;
    file.url = "file:///etc/passwd";
    // On 10 bytes, offset 8 with size 3 ends at 11; offset 11 starts past the end even with size
    // 0; and size ~0 would overflow offset plus size, yet each is refused.
    const std::pair<HttpRequest, std::string> cases[] = {
        {file, "Unsupported URI scheme file in file:///etc/passwd"},
        {withMethod("get"), "Invalid HTTP method: get"},
        {withMethod(""), "Invalid HTTP method: "},
        {withMethod("GET /x HTTP/1.1\r\nX:"), "Invalid HTTP method: GET /x HTTP/1.1\r\nX:"},
        {withHeader("X-Ok", "a\r\nX-Injected: 1"), "Invalid HTTP header: X-Ok"},
        {withHeader("Bad Name", "a"), "Invalid HTTP header: Bad Name"},
        {withHeader("", "a"), "Invalid HTTP header: "},
        {withBody(8, 3), "Request body beyond the end of memory"},
        {withBody(11, 0), "Request body beyond the end of memory"},
        {withBody(1, ~std::uint64_t{0}), "Request body beyond the end of memory"},
        {noSource, "Request body without a source"},
        {[&] {
             HttpRequest r = withBody(0, 1);
             r.method = "HEAD";
             return r;
         }(),
         "A HEAD request has no body"},
    };
    for (const auto& [r, message] : cases)
        EXPECT_THROW_EXACT(send(r), tessik::InvalidArgument, message);
    EXPECT_TRUE(served.seen("Host").empty());  // nothing was sent
}

TEST_F(HttpRequestFixture, ReturnsTheStatusesAskedForAndRefusesOthersByName) {
    HttpRequest missing = request("GET", "/status/404");
    EXPECT_THROW_EXACT(send(missing), tessik::Error, "HTTP 404 for " + missing.url);
    HttpRequestOptions named;
    named.displayName = "store://thing";
    EXPECT_THROW_EXACT(send(missing, named), tessik::Error, "HTTP 404 for store://thing");
    // With 404 listed as accepted, the reply is returned instead of thrown.
    missing.acceptedStatuses = {200, 404};
    EXPECT_EQ(send(missing).status, 404);
    // Not even a redirect is followed.
    HttpRequest moved = request("GET", "/redirect/a.bin");
    EXPECT_THROW_EXACT(send(moved), tessik::Error, "HTTP 302 for " + moved.url);
}

TEST_F(HttpRequestFixture, KeepsNoLongerAnswerThanAskedFor) {
    served.add("big.bin", countingBytes(5000));
    HttpRequest r = request("GET", "/files/big.bin");
    // The cap is inclusive: the 5000-byte file fails at 4999 and passes at 5000.
    r.maxReplyBytes = 4999;
    EXPECT_THROW_EXACT(send(r), tessik::Error,
                       "Cannot transfer " + r.url + ": body larger than 4999 bytes");
    r.maxReplyBytes = 5000;
    EXPECT_EQ(send(r).body.size(), 5000u);
}

TEST_F(HttpRequestFixture, ASuccessBeforeTheWholeBodyWasSentIsAFailure) {
    const auto bytes = countingBytes(4 << 20);
    HttpRequest r = request("PUT", "/put-unread/x");
    r.body = bodyOf(bytes, 0, bytes.size());
    // Only the start of the message is checked; the 4 MiB body is large enough that the server
    // answers before it has all of it.
    EXPECT_THAT(messageOf([&] { send(r); }),
                StartsWith("Cannot transfer " + r.url +
                           ": the server answered before it received the whole body ("));
}

TEST_F(HttpRequestFixture, SignsEveryRequestWithTheKeysAndTheBodysHash) {
    HttpRequestOptions signing;
    signing.signature = testKeys();
    const auto bytes = countingBytes(100000);
    HttpRequest put = request("PUT", "/echo");
    put.body = bodyOf(bytes, 10, 5000);
    send(put, signing);
    send(request("GET", "/echo"), signing);
    const std::vector<std::uint8_t> part(bytes.begin() + 10, bytes.begin() + 5010);
    // The PUT's header holds the hash of exactly the 5000 bytes from offset 10, and the GET's
    // holds the hash of an empty body.
    EXPECT_EQ(served.seen("x-amz-content-sha256"),
              (std::vector<std::string>{sha256Hex(part), sha256Hex({})}));
    EXPECT_EQ(served.seen("x-amz-security-token"),
              std::vector<std::string>(2, testKeys().sessionToken));
    for (const auto& authorization : served.seen("Authorization")) {
        EXPECT_THAT(authorization, StartsWith("AWS4-HMAC-SHA256 Credential=AKIDTESTKEY/"));
        // The scope names the region and the s3 service, and the four signed headers are listed in
        // sorted order.
        EXPECT_THAT(authorization, HasSubstr("/eu-west-3/s3/aws4_request, SignedHeaders=host;"
                                             "x-amz-content-sha256;x-amz-date;"
                                             "x-amz-security-token, Signature="));
    }
    // The secret goes nowhere; an unsigned request carries none of this.
    for (const char* header : {"Authorization", "x-amz-security-token", "x-amz-date"}) {
        for (const auto& value : served.seen(header))
            EXPECT_EQ(value.find(testKeys().secretAccessKey), std::string::npos);
    }
    send(request("GET", "/echo"));
    // The unsigned GET, sent last, carries no Authorization header, which seen records as "-".
    EXPECT_EQ(served.seen("Authorization").back(), "-");
}

TEST_F(HttpRequestFixture, ASignedReadFollowsNoRedirectAndAnUnsignedOneDoes) {
    served.add("a.bin", countingBytes(100));
    const tessik::Uri moved(served.url("/redirect/a.bin"));
    HttpRequestOptions options;
    options.displayName = "store://a";
    // Without a signature the 302 is followed to the 100-byte file; with one, the redirect is an
    // error that uses displayName.
    EXPECT_EQ(tessik::RandomAccessFactory::openURIRead(moved, options)->size(), 100u);
    options.signature = testKeys();
    EXPECT_THROW_EXACT(tessik::RandomAccessFactory::openURIRead(moved, options), tessik::Error,
                       "HTTP 302 for store://a");
}

TEST_F(HttpRequestFixture, RefusesKeysThatWouldMakeABadRequestWithoutShowingThem) {
    const auto with = [](const std::function<void(tessik::AwsSignature&)>& change) {
        HttpRequestOptions options;
        options.signature = testKeys();
        change(*options.signature);
        return options;
    };
    // Region and service appear in their messages; the key id, secret and token do not, so a
    // secret put in the wrong field stays out of the error.
    const std::pair<HttpRequestOptions, std::string> cases[] = {
        {with([](auto& k) { k.region = "EU-WEST-3"; }), "Invalid AWS region: EU-WEST-3"},
        {with([](auto& k) { k.region = ""; }), "Invalid AWS region: "},
        {with([](auto& k) { k.service = "s3:x"; }), "Invalid AWS service name: s3:x"},
        {with([](auto& k) { k.accessKeyId = "Secret/Key+Never=Shown0123456789"; }),
         "Invalid AWS access key id: it must be 1 to 128 printable characters without spaces, "
         "\"/\" or \",\""},
        {with([](auto& k) { k.accessKeyId = "with space"; }),
         "Invalid AWS access key id: it must be 1 to 128 printable characters without spaces, "
         "\"/\" or \",\""},
        {with([](auto& k) { k.secretAccessKey = ""; }),
         "Invalid AWS secret access key: it is empty or holds a NUL"},
        {with([](auto& k) { k.secretAccessKey += std::string(1, '\0'); }),
         "Invalid AWS secret access key: it is empty or holds a NUL"},
        {with([](auto& k) { k.sessionToken += "\r\nX-Injected: 1"; }),
         "Invalid AWS session token: it holds a control character"},
    };
    // A direct request and openURIRead both check the keys and give the same message before
    // anything is sent.
    for (const auto& [options, message] : cases) {
        EXPECT_THROW_EXACT(send(request("GET", "/echo"), options), tessik::InvalidArgument,
                           message);
        EXPECT_THROW_EXACT(
            tessik::RandomAccessFactory::openURIRead(tessik::Uri(served.url("/echo")), options),
            tessik::InvalidArgument, message);
    }
    EXPECT_TRUE(served.seen("Host").empty());  // nothing was sent
}

}  // namespace
