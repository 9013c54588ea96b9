#include "S3Config.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <fstream>
#include <map>

#include "CredentialsFile.h"
#include "ExpectThrow.h"
#include "TempDir.h"
#include "tessik/Error.h"

using velmar::s3::configFromEnvironment;
using velmar::s3::parseProfile;
using velmar::s3::S3Config;
using velmar::test::TempDir;

namespace {

using Environment = std::map<std::string, std::string>;

S3Config configOf(const Environment& environment) {
    return configFromEnvironment([&](const std::string& name) -> std::optional<std::string> {
        const auto found = environment.find(name);
        if (found == environment.end() || found->second.empty())
            return std::nullopt;
        return found->second;
    });
}

// A credentials file of three profiles in a fresh folder.
struct CredentialsFolder {
    CredentialsFolder() {
        std::ofstream(path) << "# keys\n"
                               "[default]\n"
                               "aws_access_key_id = DEFAULTID\n"
                               "aws_secret_access_key=default/secret+key\n"
                               "\n"
                               "[work]\n"
                               "  AWS_Access_Key_Id =  WORKID  \n"
                               "aws_secret_access_key = work=secret\n"
                               "aws_session_token = work-token\n"
                               "; comment\n"
                               "[region-only]\n"
                               "region = eu-west-1\n"
                               "[half]\n"
                               "aws_access_key_id = HALFID\n";
    }
    TempDir dir;
    std::string path = dir.file("credentials");
};

TEST(S3Config, TakesKeysFromTheVariablesFirst) {
    CredentialsFolder file;
    const auto config = configOf({{"AWS_ACCESS_KEY_ID", "ENVID"},
                                  {"AWS_SECRET_ACCESS_KEY", "env-secret"},
                                  {"AWS_SESSION_TOKEN", "env-token"},
                                  {"AWS_SHARED_CREDENTIALS_FILE", file.path}});
    ASSERT_TRUE(config.signature);
    EXPECT_EQ(config.signature->accessKeyId, "ENVID");
    EXPECT_EQ(config.signature->secretAccessKey, "env-secret");
    EXPECT_EQ(config.signature->sessionToken, "env-token");
    EXPECT_EQ(config.signature->region, "us-east-1");
    EXPECT_EQ(config.signature->service, "s3");
}

TEST(S3Config, TakesKeysFromTheProfileOfTheCredentialsFile) {
    CredentialsFolder file;
    const struct {
        Environment environment;
        const char* id;
        const char* secret;
        const char* token;
    } cases[] = {
        {{{"AWS_SHARED_CREDENTIALS_FILE", file.path}}, "DEFAULTID", "default/secret+key", ""},
        {{{"AWS_SHARED_CREDENTIALS_FILE", file.path}, {"AWS_PROFILE", "work"}},
         "WORKID",
         "work=secret",
         "work-token"},
        // ~/.aws/credentials when no file is named.
        {{{"HOME", file.dir.path().string() + "/home"}, {"AWS_PROFILE", "work"}},
         "WORKID",
         "work=secret",
         "work-token"},
    };
    std::filesystem::create_directories(file.dir.path() / "home/.aws");
    std::filesystem::copy_file(file.path, file.dir.path() / "home/.aws/credentials");
    for (const auto& c : cases) {
        const auto config = configOf(c.environment);
        ASSERT_TRUE(config.signature);
        EXPECT_EQ(config.signature->accessKeyId, c.id);
        EXPECT_EQ(config.signature->secretAccessKey, c.secret);
        EXPECT_EQ(config.signature->sessionToken, c.token);
    }
}

TEST(S3Config, GoesAnonymousOnlyWhenNoKeysAreConfiguredAtAll) {
    CredentialsFolder file;
    for (const Environment& environment :
         {Environment{}, Environment{{"AWS_SHARED_CREDENTIALS_FILE", "/nonexistent/credentials"}},
          Environment{{"HOME", file.dir.path().string()}},  // no .aws folder
          Environment{{"AWS_ACCESS_KEY_ID", ""}, {"AWS_SECRET_ACCESS_KEY", ""}}}) {
        EXPECT_FALSE(configOf(environment).signature);
    }
    // A default profile without keys is no configuration of keys either.
    std::ofstream(file.path) << "[default]\nregion = eu-west-1\n";
    EXPECT_FALSE(configOf({{"AWS_SHARED_CREDENTIALS_FILE", file.path}}).signature);
}

TEST(S3Config, RefusesHalfConfiguredKeysRatherThanGoingAnonymous) {
    CredentialsFolder file;
    const std::pair<Environment, std::string> cases[] = {
        {{{"AWS_ACCESS_KEY_ID", "ENVID"}},
         "AWS_ACCESS_KEY_ID is set but AWS_SECRET_ACCESS_KEY is not"},
        {{{"AWS_SECRET_ACCESS_KEY", "env-secret"}},
         "AWS_SECRET_ACCESS_KEY is set but AWS_ACCESS_KEY_ID is not"},
        {{{"AWS_SHARED_CREDENTIALS_FILE", file.path}, {"AWS_PROFILE", "nobody"}},
         "AWS profile nobody is not in the credentials file " + file.path},
        {{{"AWS_SHARED_CREDENTIALS_FILE", "/nonexistent/credentials"}, {"AWS_PROFILE", "work"}},
         "AWS profile work is not in the credentials file /nonexistent/credentials"},
        {{{"AWS_SHARED_CREDENTIALS_FILE", file.path}, {"AWS_PROFILE", "region-only"}},
         "AWS profile region-only in " + file.path +
             " has no aws_access_key_id and aws_secret_access_key"},
        {{{"AWS_SHARED_CREDENTIALS_FILE", file.path}, {"AWS_PROFILE", "half"}},
         "AWS profile half in " + file.path +
             " has aws_access_key_id but not aws_secret_access_key"},
    };
    for (const auto& [environment, message] : cases)
        EXPECT_THROW_EXACT(configOf(environment), tessik::Error, message);
}

TEST(S3Config, RefusesACredentialsFileItCannotRead) {
    TempDir dir;
    // A folder where the file should be: it exists, but cannot be read as one.
    EXPECT_THROW_EXACT(
        configOf({{"AWS_SHARED_CREDENTIALS_FILE", dir.path().string()}}), tessik::Error,
        "Cannot read AWS credentials file " + dir.path().string() + ": Is a directory");
}

TEST(S3Config, TakesTheRegionAndTheEndpointFromTheirVariables) {
    const struct {
        Environment environment;
        const char* region;
        const char* endpoint;
    } cases[] = {
        {{}, "us-east-1", ""},
        {{{"AWS_DEFAULT_REGION", "eu-west-1"}}, "eu-west-1", ""},
        {{{"AWS_REGION", "ap-south-1"}, {"AWS_DEFAULT_REGION", "eu-west-1"}}, "ap-south-1", ""},
        {{{"AWS_ENDPOINT_URL", "http://127.0.0.1:9000/"}}, "us-east-1", "http://127.0.0.1:9000"},
        {{{"AWS_ENDPOINT_URL", "https://store.example/s3//"}},
         "us-east-1",
         "https://store.example/s3"},
        {{{"AWS_ENDPOINT_URL", "http://a:1"}, {"AWS_ENDPOINT_URL_S3", "http://b:2"}},
         "us-east-1",
         "http://b:2"},
    };
    for (const auto& c : cases) {
        const auto config = configOf(c.environment);
        EXPECT_EQ(config.region, c.region);
        EXPECT_EQ(config.endpoint, c.endpoint);
    }
}

TEST(S3Config, RefusesARegionOrEndpointThatWouldMakeAnotherUrl) {
    const std::pair<Environment, std::string> cases[] = {
        {{{"AWS_REGION", "evil.example/x"}}, "Invalid AWS_REGION: evil.example/x"},
        {{{"AWS_DEFAULT_REGION", "EU-WEST-1"}}, "Invalid AWS_DEFAULT_REGION: EU-WEST-1"},
        {{{"AWS_ENDPOINT_URL", "ftp://store"}},
         "Invalid AWS_ENDPOINT_URL: ftp://store (an http or https URL without user, query or "
         "fragment is expected)"},
        {{{"AWS_ENDPOINT_URL", "store:9000"}},
         "Invalid AWS_ENDPOINT_URL: store:9000 (an http or https URL without user, query or "
         "fragment is expected)"},
        {{{"AWS_ENDPOINT_URL_S3", "http://store/?x=1"}},
         "Invalid AWS_ENDPOINT_URL_S3: http://store/?x=1 (an http or https URL without user, "
         "query or fragment is expected)"},
        // Keys in the URL are not shown.
        {{{"AWS_ENDPOINT_URL", "http://id:topsecret@store"}},
         "Invalid AWS_ENDPOINT_URL: (a URL with user information) (an http or https URL "
         "without user, query or fragment is expected)"},
    };
    for (const auto& [environment, message] : cases)
        EXPECT_THROW_EXACT(configOf(environment), tessik::InvalidArgument, message);
}

TEST(CredentialsFile, ReadsOneProfileOfAnIniFile) {
    const std::string text =
        "[a]\nx = 1\n[b]\nx = 2\ny = with = equals\n# z = 3\n[a]\nw = 4\nx = 5\n";
    const auto b = parseProfile(text, "b");
    ASSERT_TRUE(b);
    EXPECT_EQ(*b, (velmar::s3::ProfileSettings{{"x", "2"}, {"y", "with = equals"}}));
    const auto a = parseProfile(text, "a");
    ASSERT_TRUE(a);  // a section given twice: both parts, the first value of a name
    EXPECT_EQ(*a, (velmar::s3::ProfileSettings{{"w", "4"}, {"x", "1"}}));
    EXPECT_FALSE(parseProfile(text, "c"));
    EXPECT_FALSE(parseProfile("x = 1\n", "default"));  // names outside any section
}

}  // namespace
