#pragma once

// The test's own S3 server: moto, run by s3_test_server.py on 127.0.0.1, started here and
// stopped with the object; and the environment the "s3" plugin reads, set for one test.
#include <gtest/gtest.h>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "HttpTestSupport.h"
#include "ProcessRunner.h"

namespace velmar::test {

// Why the S3 tests cannot run here; empty when they can.
inline std::string s3ServerMissing() {
    if (std::string(VELMAR_MOTO_PYTHON).empty()) {
        return "moto_server (moto with its server, pip install 'moto[server]') was not found "
               "when the build was configured";
    }
    return {};
}

// Keys the server knows (made with --user or --role).
struct S3Keys {
    std::string id, secret, token;
};

class TestS3Server {
public:
    // `args`: the set-up of s3_test_server.py (--bucket, --fill, --object, --user, --auth...).
    explicit TestS3Server(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {VELMAR_MOTO_PYTHON, VELMAR_S3_TEST_SERVER};
        argv.insert(argv.end(), args.begin(), args.end());
        m_process = std::make_unique<BackgroundProcess>(argv);
        for (std::string line = m_process->readLine();; line = m_process->readLine()) {
            std::istringstream words(line);
            std::string word;
            words >> word;
            if (word == "USER") {
                words >> user.id >> user.secret;
            } else if (word == "ROLE") {
                words >> role.id >> role.secret >> role.token;
            } else if (word == "PORT") {
                words >> m_port;
                break;
            } else {
                throw std::runtime_error("the S3 test server did not start (see its errors above)");
            }
        }
    }

    std::string endpoint() const { return "http://127.0.0.1:" + std::to_string(m_port); }
    // Body bytes sent in answers to S3 requests since the last reset.
    std::uint64_t bytesSent() const { return std::stoull(plainGet(m_port, "/_fixture/sent")); }
    void resetCount() const { plainGet(m_port, "/_fixture/sent?reset=1"); }
    // "METHOD PATH?QUERY" of every S3 request so far, " (signed)" after those that were.
    std::vector<std::string> requests() const { return lines("/_fixture/requests"); }
    // The keys stored in `bucket`, and those of its unfinished multipart uploads, as the
    // server's own store holds them (percent-encoded).
    std::vector<std::string> keys(const std::string& bucket) const {
        return lines("/_fixture/keys?bucket=" + bucket);
    }
    std::vector<std::string> uploadsInProgress(const std::string& bucket) const {
        return lines("/_fixture/uploads?bucket=" + bucket);
    }
    // The `n`th request from now with `method` whose query holds `parameter` fails: "drop"
    // closes the connection, "500" answers 500, "200" answers 200 with an error document.
    void fail(const std::string& method, const std::string& parameter, int n,
              const std::string& mode) const {
        plainGet(m_port, "/_fixture/fail?method=" + method + "&query=" + parameter +
                             "&n=" + std::to_string(n) + "&mode=" + mode);
    }

    S3Keys user, role;

private:
    std::vector<std::string> lines(const std::string& path) const {
        std::vector<std::string> result;
        std::istringstream text(plainGet(m_port, path));
        for (std::string line; std::getline(text, line);)
            result.push_back(line);
        return result;
    }

    std::unique_ptr<BackgroundProcess> m_process;
    int m_port = 0;
};

// Sets (or, for none, unsets) environment variables for one test and restores them after.
class ScopedEnvironment {
public:
    explicit ScopedEnvironment(const std::map<std::string, std::optional<std::string>>& values) {
        set(values);
    }
    ~ScopedEnvironment() {
        for (const auto& [name, value] : m_saved)
            apply(name, value);
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

    void set(const std::map<std::string, std::optional<std::string>>& values) {
        for (const auto& [name, value] : values) {
            if (m_saved.count(name) == 0) {
                const char* old = std::getenv(name.c_str());
                m_saved[name] = old ? std::optional<std::string>(old) : std::nullopt;
            }
            apply(name, value);
        }
    }

private:
    static void apply(const std::string& name, const std::optional<std::string>& value) {
        if (value)
            ::setenv(name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }

    std::map<std::string, std::optional<std::string>> m_saved;
};

// The environment of a client of `server` with `keys` (none: anonymous), and nothing from the
// machine's own AWS set-up.
inline std::map<std::string, std::optional<std::string>> s3ClientEnvironment(
    const TestS3Server& server, const std::optional<S3Keys>& keys) {
    return {{"AWS_ENDPOINT_URL", server.endpoint()},
            {"AWS_ENDPOINT_URL_S3", std::nullopt},
            {"AWS_REGION", "us-east-1"},
            {"AWS_DEFAULT_REGION", std::nullopt},
            {"AWS_ACCESS_KEY_ID", keys ? std::optional(keys->id) : std::nullopt},
            {"AWS_SECRET_ACCESS_KEY", keys ? std::optional(keys->secret) : std::nullopt},
            {"AWS_SESSION_TOKEN",
             keys && !keys->token.empty() ? std::optional(keys->token) : std::nullopt},
            {"AWS_PROFILE", std::nullopt},
            {"AWS_SHARED_CREDENTIALS_FILE", "/nonexistent/velmar-test/credentials"}};
}

}  // namespace velmar::test
