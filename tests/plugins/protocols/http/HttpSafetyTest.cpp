// What a server can do wrong, and what the URI access does about it: only a 2xx answer is
// success (for an upload, one given after the whole body), https is never downgraded, a
// password reaches neither a message nor another server, time and size are bounded, and
// nothing a server answers is printed.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <unistd.h>
#include <cstdio>
#include <functional>

#include "ExpectThrow.h"
#include "HttpTestSupport.h"
#include "tessik/Error.h"
#include "tessik/StreamAccessFactory.h"

using namespace velmar::test;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

struct HttpSafety : ::testing::Test {
    std::string failure(const std::function<void()>& call) {
        try {
            call();
        } catch (const tessik::Error& error) {
            return error.what();
        }
        return "<no error>";
    }

    velmar::PluginLoader loader;
    std::shared_ptr<velmar::ProtocolPlugin> http = loader.load(pluginPath("velmar-http"))->protocol;
    ScopedHttpSettings scopedSettings{quickHttpSettings()};
    ServedFolder served;
};

TEST_F(HttpSafety, OnlyA2xxAnswerToAGetIsABody) {
    // No content, not modified, a redirect without Location, client and server errors.
    for (int status : {204, 301, 302, 303, 304, 307, 308, 404, 500}) {
        const std::string uri = served.url(fmt::format("/status/{}", status));
        EXPECT_THROW_EXACT(http->openRead(uri, {}), tessik::Error,
                           fmt::format("HTTP {} for {}", status, uri));
    }
}

TEST_F(HttpSafety, OnlyA2xxAnswerToAPutMeansStored) {
    for (int status : {301, 302, 303, 307, 308}) {
        const std::string uri = served.url(fmt::format("/put-status/{}", status));
        auto stream = http->openWrite(uri, {});
        stream->write(3, "abc");
        EXPECT_THROW_EXACT(stream->close(), tessik::Error,
                           fmt::format("HTTP {} for {}", status, uri));
    }
    EXPECT_FALSE(std::filesystem::exists(served.upload("moved.webp")));
    for (int status : {200, 201, 204}) {
        auto stream = http->openWrite(served.url(fmt::format("/put-status/{}", status)), {});
        stream->write(3, "abc");
        EXPECT_NO_THROW(stream->close()) << status;
    }
}

// Standard output of the whole process goes to a file while the object lives.
class CapturedStdout {
public:
    CapturedStdout() : m_saved(::dup(1)) {
        std::fflush(stdout);
        const int file = ::open(m_dir.file("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(file, 1);
        ::close(file);
    }
    ~CapturedStdout() { restore(); }
    std::string text() {
        restore();
        const auto bytes = readBytes(m_dir.file("out"));
        return {bytes.begin(), bytes.end()};
    }

private:
    void restore() {
        if (m_saved < 0)
            return;
        std::fflush(stdout);
        ::dup2(m_saved, 1);
        ::close(m_saved);
        m_saved = -1;
    }
    TempDir m_dir;
    int m_saved;
};

TEST_F(HttpSafety, NothingAServerAnswersToAnUploadIsPrinted) {
    CapturedStdout output;
    auto stored = http->openWrite(served.url("/upload/a.webp"), {});
    stored->write(3, "abc");
    stored->close();
    auto refused = http->openWrite(served.url("/put-status/501"), {});
    refused->write(3, "abc");
    EXPECT_THROW(refused->close(), tessik::Error);
    EXPECT_EQ(output.text(), "");
    EXPECT_EQ(readBytes(served.upload("a.webp")), (std::vector<std::uint8_t>{'a', 'b', 'c'}));
}

TEST_F(HttpSafety, RedirectsLeaveNeitherHttpsNorTheWeb) {
    TempDir dir;
    const TestCertificates certificates = makeTestCertificates(dir, VELMAR_OPENSSL);
    writeBytes(dir.file("a.webp"), makeWebP(8, 8));
    TestHttpServer secure(dir.path().string(), dir.path().string(), certificates.certificate,
                          certificates.key);
    tessik::HttpSettings trusting = quickHttpSettings();
    trusting.caBundle = certificates.authority;
    tessik::setHttpSettings(trusting);
    served.add("a.webp", makeWebP(8, 8));

    const std::string downgrade = secure.url("/redirect-to?url=" + served.url("/files/a.webp"));
    EXPECT_EQ(failure([&] { http->openRead(downgrade, {}); }),
              "Cannot transfer " + downgrade + ": redirect to a scheme other than https refused");
    const std::string local = served.url("/redirect-to?url=file:///etc/hostname");
    EXPECT_EQ(
        failure([&] { http->openRead(local, {}); }),
        "Cannot transfer " + local + ": redirect to a scheme other than http or https refused");
    // Within https, and from http up to https, redirects are followed.
    EXPECT_EQ(http->openRead(secure.url("/redirect/a.webp"), {})->size(), makeWebP(8, 8).size());
    const std::string upgrade = served.url("/redirect-to?url=" + secure.url("/files/a.webp"));
    EXPECT_EQ(http->openRead(upgrade, {})->size(), makeWebP(8, 8).size());
}

TEST_F(HttpSafety, MessagesAndDescriptionsNeverShowAPassword) {
    served.add("a.webp", makeWebP(8, 8));
    const auto withCredentials = [&](const std::string& path) {
        return "http://user:s3cret@127.0.0.1" + served.url(path).substr(16);
    };
    const auto shown = [&](const std::string& path) {
        return "http://user@127.0.0.1" + served.url(path).substr(16);
    };
    EXPECT_THROW_EXACT(http->openRead(withCredentials("/status/401"), {}), tessik::Error,
                       "HTTP 401 for " + shown("/status/401"));
    auto upload = http->openWrite(withCredentials("/put-status/403"), {});
    EXPECT_EQ(upload->description(), shown("/put-status/403"));
    upload->write(3, "abc");
    EXPECT_THROW_EXACT(upload->close(), tessik::Error, "HTTP 403 for " + shown("/put-status/403"));
    EXPECT_EQ(http->openRead(withCredentials("/files/a.webp"), {})->description(),
              shown("/files/a.webp"));
    const std::string unreachable = "http://user:s3cret@127.0.0.1:1/a.webp";
    EXPECT_THAT(failure([&] { http->openRead(unreachable, {}); }),
                AllOf(HasSubstr("Cannot transfer http://user@127.0.0.1:1/a.webp"),
                      Not(HasSubstr("s3cret"))));
}

TEST_F(HttpSafety, CredentialsGoOnlyToTheServerTheyWereGivenFor) {
    // Six blocks: the redirected request is followed by range requests to where it led.
    std::vector<std::uint8_t> file(6 * 4096 - 100);
    for (std::size_t i = 0; i < file.size(); ++i)
        file[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    served.add("data.bin", file);
    ServedFolder other;  // another port: another server
    other.add("data.bin", file);
    const auto withCredentials = [&](const std::string& path) {
        return "http://user:s3cret@127.0.0.1" + served.url(path).substr(16);
    };
    const auto readWhole = [&](const std::string& uri) {
        auto source = http->openRead(uri, {});
        std::vector<std::uint8_t> bytes(file.size());
        bytes.resize(source->readAt(0, bytes.size(), bytes.data()));
        return bytes;
    };

    EXPECT_EQ(readWhole(withCredentials("/redirect-to?url=" + other.url("/files/data.bin"))), file);
    const auto seen = other.seen("Authorization");
    EXPECT_GE(seen.size(), 3u);
    EXPECT_THAT(seen, ::testing::Each(std::string("-")));
    // A redirect within the server, written out whole, keeps them.
    EXPECT_EQ(readWhole(withCredentials("/redirect-to?url=" + served.url("/private/data.bin"))),
              file);
}

TEST_F(HttpSafety, AnUploadTheServerAnsweredBeforeReadingItIsNotStored) {
    // More than the connection's buffers hold, so the answer comes while bytes are still to
    // be sent; large enough for an "Expect: 100-continue".
    std::vector<std::uint8_t> body(8 << 20);
    for (std::size_t i = 0; i < body.size(); ++i)
        body[i] = static_cast<std::uint8_t>(i % 253);
    const auto early = ::testing::MatchesRegex(
        ".*: the server answered before it received the whole body \\([0-9]+ of " +
        std::to_string(body.size()) + " bytes sent\\)");
    const struct {
        const char* path;
        ::testing::Matcher<std::string> cause;
    } servers[] = {
        {"/put-unread/big.bin", early},  // 200 in place of "100 Continue", nothing read
        // 200 after reading 1000 bytes; the connection it closes may fail first.
        {"/put-partial/big.bin",
         ::testing::AnyOf(early, HasSubstr("Send failure"), HasSubstr("Recv failure"))},
    };
    for (const auto& s : servers) {
        const std::string uri = served.url(s.path);
        auto stream = tessik::StreamAccessFactory::openURIWrite(tessik::Uri(uri));
        ASSERT_EQ(stream->write(body.size(), body.data()), body.size());
        const std::string message = failure([&] { stream->close(); });
        EXPECT_THAT(message, ::testing::StartsWith("Cannot transfer " + uri + ": "));
        EXPECT_THAT(message, s.cause);
    }
    // A server that reads the whole body still stores it.
    auto stored = tessik::StreamAccessFactory::openURIWrite(tessik::Uri(served.url("/upload/b")));
    stored->write(body.size(), body.data());
    stored->close();
    EXPECT_EQ(readBytes(served.upload("b")), body);
}

TEST_F(HttpSafety, ABodyTricklingInIsGivenUpAtTheDeadline) {
    tessik::HttpSettings settings = quickHttpSettings();
    settings.stallTimeoutSeconds = 10;  // 2 bytes a second never stall
    settings.deadlineSeconds = 1;
    tessik::setHttpSettings(settings);
    const std::string uri = served.add("slow.webp", makeWebP(8, 8)) + "?rate=2";
    EXPECT_THAT(failure([&] { http->openRead(uri, {}); }),
                HasSubstr("Cannot transfer " + uri + ": Operation timed out"));
}

TEST_F(HttpSafety, ABodyLargerThanTheCapIsRefused) {
    tessik::HttpSettings settings = quickHttpSettings();
    settings.maxBodyBytes = 1000;
    tessik::setHttpSettings(settings);
    const std::string file = served.add("big.webp", std::vector<std::uint8_t>(5000, 7));
    // Announced by a range answer or a length, or found while counting a chunked body.
    for (const char* query : {"", "?ranges=0", "?ranges=0&chunked=1"}) {
        const std::string uri = file + query;
        EXPECT_THROW_EXACT(http->openRead(uri, {}), tessik::Error,
                           "Cannot transfer " + uri + ": body larger than 1000 bytes");
    }
    settings.maxBodyBytes = 1 << 20;
    tessik::setHttpSettings(settings);
    const std::string endless = served.url("/endless");
    EXPECT_THROW_EXACT(http->openRead(endless, {}), tessik::Error,
                       "Cannot transfer " + endless + ": body larger than 1048576 bytes");
    settings.maxBodyBytes = 5000;
    tessik::setHttpSettings(settings);
    EXPECT_EQ(http->openRead(file + "?ranges=0&chunked=1", {})->size(), 5000u);
}

TEST_F(HttpSafety, TheBodyOfAnErrorIsNotDownloaded) {
    // An error page that never ends: refused at its status, before its body is read. (The
    // cap only turns a regression into a failure instead of a long download.)
    tessik::HttpSettings settings = quickHttpSettings();
    settings.maxBodyBytes = 64 << 20;
    tessik::setHttpSettings(settings);
    const std::string uri = served.url("/endless?status=404");
    EXPECT_THROW_EXACT(http->openRead(uri, {}), tessik::Error, "HTTP 404 for " + uri);
}

}  // namespace
