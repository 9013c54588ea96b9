// Who may do what: keys from the environment or the shared credentials file, read when a
// URI is opened; wrong or missing keys refused with the server's reason; anonymous reads of
// public objects; and no secret key or session token in any message.
#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <fstream>

#include "ExpectThrow.h"
#include "S3TestSupport.h"
#include "TempDir.h"

using namespace velmar::test;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

namespace {

// The one object of the auth tests: private, in a server that checks signatures.
const std::vector<std::string> kCheckingServer = {
    "--bucket", "bkt", "--text", "bkt", "private", "secret text", "--user", "--role", "--auth"};

// What the plugin is asked to do in each case, with the URI it names.
struct Operation {
    const char* name;
    const char* uri;
    std::function<void(velmar::ProtocolPlugin&)> run;
};

const Operation kOperations[] = {
    {"openRead", "s3://bkt/private", [](auto& s3) { s3.openRead("s3://bkt/private", {}); }},
    {"exists", "s3://bkt/private", [](auto& s3) { s3.exists("s3://bkt/private"); }},
    {"list", "s3://bkt/*", [](auto& s3) { s3.list("", "s3://bkt/*"); }},
    {"openWrite", "s3://bkt/new",
     [](auto& s3) {
         auto stream = s3.openWrite("s3://bkt/new", {});
         stream->write(3, "abc");
         stream->close();
     }},
};

TEST(S3Access, RefusesWrongKeysWithTheServersReason) {
    VELMAR_SKIP_WITHOUT_S3_SERVER();
    S3Fixture s3(kCheckingServer);
    const S3Keys& user = s3.server.user;
    const S3Keys& role = s3.server.role;
    const struct {
        const char* what;
        S3Keys keys;
        const char* reason;  // after "HTTP {status} for {uri}"; HEAD answers carry none
    } cases[] = {
        {"a wrong secret", {user.id, "x" + user.secret, ""}, "403: SignatureDoesNotMatch: "},
        {"an unknown key", {"AKIAUNKNOWNKEY000000", user.secret, ""}, "403: InvalidAccessKeyId: "},
        {"temporary keys without their token",
         {role.id, role.secret, ""},
         "403: InvalidAccessKeyId: "},
        {"temporary keys with a wrong token",
         {role.id, role.secret, role.token + "x"},
         "400: InvalidToken: "},
    };
    for (const auto& c : cases) {
        s3.environment.set(s3ClientEnvironment(s3.server, c.keys));
        for (const auto& operation : kOperations) {
            SCOPED_TRACE(std::string(c.what) + ", " + operation.name);
            const std::string message = errorOf([&] { operation.run(s3.plugin()); });
            const std::string reason = c.reason;
            if (std::string(operation.name) == "exists") {
                EXPECT_EQ(message, "HTTP " + reason.substr(0, 3) + " for " + operation.uri);
            } else {
                EXPECT_THAT(message, StartsWith(std::string("HTTP ") + reason.substr(0, 3) +
                                                " for " + operation.uri + reason.substr(3)));
            }
        }
    }
    // The right keys, long-term or temporary, do everything.
    for (const S3Keys& keys : {user, role}) {
        s3.environment.set(s3ClientEnvironment(s3.server, keys));
        for (const auto& operation : kOperations)
            EXPECT_NO_THROW(operation.run(s3.plugin())) << operation.name;
        EXPECT_EQ(
            s3.read("s3://bkt/private"),
            std::vector<std::uint8_t>({'s', 'e', 'c', 'r', 'e', 't', ' ', 't', 'e', 'x', 't'}));
    }
}

TEST(S3Access, ReadsPublicObjectsWithoutKeysAndNothingElse) {
    VELMAR_SKIP_WITHOUT_S3_SERVER();
    // Signatures are not checked here: moto refuses unsigned requests outright when it
    // checks them, even for public objects, where Amazon S3 lets them through.
    S3Fixture s3({"--bucket", "bkt", "--text", "bkt", "public", "for everyone", "--public", "bkt",
                  "public", "--text", "bkt", "private", "secret text"},
                 false);
    const auto bytes = s3.read("s3://bkt/public");
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "for everyone");
    EXPECT_TRUE(s3.plugin().exists("s3://bkt/public"));
    EXPECT_THROW_EXACT(s3.plugin().openRead("s3://bkt/private", {}), tessik::Error,
                       "HTTP 403 for s3://bkt/private");
    EXPECT_THROW_EXACT(s3.plugin().exists("s3://bkt/private"), tessik::Error,
                       "HTTP 403 for s3://bkt/private");
    // The requests went unsigned.
    const auto requests = s3.server.requests();
    EXPECT_EQ(requests.size(), 4u);
    for (const auto& request : requests)
        EXPECT_THAT(request, Not(HasSubstr("(signed)")));
}

TEST(S3Access, TakesKeysFromTheSharedCredentialsFileWhenTheURIIsOpened) {
    VELMAR_SKIP_WITHOUT_S3_SERVER();
    S3Fixture s3(kCheckingServer);
    TempDir dir;
    const std::string file = dir.file("credentials");
    std::ofstream(file) << "[default]\naws_access_key_id = AKIAUNKNOWNKEY000000\n"
                           "aws_secret_access_key = wrong\n\n[work]\naws_access_key_id = "
                        << s3.server.user.id
                        << "\naws_secret_access_key = " << s3.server.user.secret << "\n";
    s3.environment.set({{"AWS_ACCESS_KEY_ID", std::nullopt},
                        {"AWS_SECRET_ACCESS_KEY", std::nullopt},
                        {"AWS_SHARED_CREDENTIALS_FILE", file}});
    // The default profile's keys are wrong...
    EXPECT_THAT(errorOf([&] { s3.plugin().openRead("s3://bkt/private", {}); }),
                StartsWith("HTTP 403 for s3://bkt/private: InvalidAccessKeyId: "));
    // ... and the same library, asked again once AWS_PROFILE names another, uses its keys.
    s3.environment.set({{"AWS_PROFILE", "work"}});
    EXPECT_EQ(s3.read("s3://bkt/private").size(), 11u);
    // Keys in the variables come first.
    s3.environment.set(
        {{"AWS_ACCESS_KEY_ID", "AKIAUNKNOWNKEY000000"}, {"AWS_SECRET_ACCESS_KEY", "wrong"}});
    EXPECT_THROW(s3.plugin().openRead("s3://bkt/private", {}), tessik::Error);
}

// A port on 127.0.0.1 where nothing listens.
int closedPort() {
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(probe);
    return ntohs(address.sin_port);
}

TEST(S3Access, ReportsAServerItCannotReachByTheUri) {
    const S3PluginLibrary s3;
    ScopedEnvironment environment(
        {{"AWS_ENDPOINT_URL", "http://127.0.0.1:" + std::to_string(closedPort())},
         {"AWS_ACCESS_KEY_ID", "AKIAEXAMPLE"},
         {"AWS_SECRET_ACCESS_KEY", "secret"}});
    for (const auto& operation : kOperations) {
        EXPECT_THAT(errorOf([&] { operation.run(s3.plugin()); }),
                    StartsWith(std::string("Cannot transfer ") + operation.uri + ": "))
            << operation.name;
    }
}

// Every failure the tests can bring about, with keys whose secret and token are known: none
// of the messages, nor the description of a stream, shows either.
TEST(S3Access, NeverShowsTheSecretKeyOrTheSessionToken) {
    VELMAR_SKIP_WITHOUT_S3_SERVER();
    S3Fixture s3(kCheckingServer);
    const S3Keys role = s3.server.role;
    const std::string wrongSecret = "WrongSecret/0123456789+abcdefghijklmnopqrstu";
    const std::string wrongToken = "WrongToken0123456789abcdefghijklmnopqrstuvwxyz==";
    std::vector<std::string> messages;
    const auto collect = [&](const std::function<void()>& call) {
        messages.push_back(errorOf(call));
        EXPECT_NE(messages.back(), "<no error>");
    };
    const auto withKeys = [&](const S3Keys& keys) {
        s3.environment.set(s3ClientEnvironment(s3.server, keys));
    };
    const std::vector<S3Keys> keySets = {
        {role.id, wrongSecret, role.token},
        {role.id, role.secret, wrongToken},
        {role.id, wrongSecret, wrongToken},
        {"AKIAUNKNOWNKEY000000", wrongSecret, wrongToken},
        {wrongSecret, role.secret, role.token},  // the secret given as the key id
        {role.id, role.secret + '\n', role.token},
        {role.id, role.secret, role.token + "\r\nX-Injected: 1"},
    };
    for (const auto& keys : keySets) {
        withKeys(keys);
        for (const auto& operation : kOperations)
            collect([&] { operation.run(s3.plugin()); });
    }
    // With the right keys: missing objects and buckets, a failed upload, a server gone.
    withKeys(role);
    collect([&] { s3.plugin().openRead("s3://bkt/missing", {}); });
    collect([&] { s3.plugin().list("", "s3://nobucket/*"); });
    s3.server.fail("PUT", "partNumber", 1, "500");
    auto upload = s3.plugin().openWrite("s3://bkt/big", {});
    const auto bytes = objectBytes(17 << 20, 3);
    upload->write(bytes.size(), bytes.data());
    messages.push_back(upload->description());
    collect([&] { upload->close(); });
    messages.push_back(s3.plugin().openRead("s3://bkt/private", {})->description());
    s3.environment.set({{"AWS_ENDPOINT_URL", "http://127.0.0.1:" + std::to_string(closedPort())}});
    collect([&] { s3.plugin().openRead("s3://bkt/private", {}); });
    s3.environment.set({{"AWS_ENDPOINT_URL", "http://user:" + role.secret + "@127.0.0.1:1"}});
    collect([&] { s3.plugin().openRead("s3://bkt/private", {}); });

    for (const auto& secret : {wrongSecret, wrongToken, role.secret, role.token}) {
        for (const auto& message : messages)
            EXPECT_EQ(message.find(secret), std::string::npos) << message;
    }
    std::cout << messages.size() << " messages checked, for example:\n";
    for (std::size_t i = 0; i < messages.size(); i += 7)
        std::cout << "  " << messages[i] << "\n";
}

}  // namespace
