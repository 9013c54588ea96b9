#pragma once

// What the HTTP tests share: settings made small for the test and restored after it, a
// folder served by the test's own server with the server's count of body bytes sent, and a
// certificate authority for https.
#include <arpa/inet.h>
#include <fmt/format.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "TempDir.h"
#include "TestHttpServer.h"
#include "WebPFixtures.h"
#include "WebPTestSupport.h"
#include "tessik/HttpSettings.h"

namespace velmar::test {

// Deadlines of seconds and blocks of 4 KiB, so that every behaviour shows on small files.
inline tessik::HttpSettings quickHttpSettings() {
    tessik::HttpSettings settings;
    settings.connectTimeoutSeconds = 5;
    settings.stallTimeoutSeconds = 2;
    settings.deadlineSeconds = 20;
    settings.blockBytes = 4096;
    settings.cacheBlocks = 4;
    return settings;
}

// Sets the process-wide settings for one test and puts the defaults back after it.
class ScopedHttpSettings {
public:
    explicit ScopedHttpSettings(const tessik::HttpSettings& settings) {
        tessik::setHttpSettings(settings);
    }
    ~ScopedHttpSettings() { tessik::setHttpSettings({}); }
    ScopedHttpSettings(const ScopedHttpSettings&) = delete;
    ScopedHttpSettings& operator=(const ScopedHttpSettings&) = delete;
};

// The body of a plain GET to 127.0.0.1:port, read with a socket of its own, so that what
// the test learns from the server does not go through the code under test.
inline std::string plainGet(int port, const std::string& path) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string reply;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        const std::string request = "GET " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
        if (::write(fd, request.data(), request.size()) == static_cast<ssize_t>(request.size())) {
            char buffer[4096];
            for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
                reply.append(buffer, static_cast<std::size_t>(n));
        }
    }
    ::close(fd);
    const auto body = reply.find("\r\n\r\n");
    return body == std::string::npos ? std::string() : reply.substr(body + 4);
}

// Files in a fresh folder, served over http on 127.0.0.1.
class ServedFolder {
public:
    ServedFolder() : m_server(m_root.path().string(), m_uploads.path().string()) {}

    std::string add(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        writeBytes(m_root.file(name), bytes);
        return url("/files/" + name);
    }
    std::string url(const std::string& path) const { return m_server.url(path); }
    std::string file(const std::string& name) const { return m_root.file(name); }
    std::string upload(const std::string& name) const { return m_uploads.file(name); }
    // Body bytes the server has sent for files and endless answers since the last reset.
    std::uint64_t bytesSent() const { return std::stoull(plainGet(m_server.port(), "/counter")); }
    void resetCount() const { plainGet(m_server.port(), "/counter?reset=1"); }
    // The header `name` of every request the server received, in order; "-" where absent.
    std::vector<std::string> seen(const std::string& name) const {
        std::vector<std::string> values;
        std::istringstream lines(plainGet(m_server.port(), "/seen/" + name));
        for (std::string line; std::getline(lines, line);)
            values.push_back(line);
        return values;
    }

private:
    TempDir m_root;
    TempDir m_uploads;
    TestHttpServer m_server;
};

// A certificate authority and a server certificate for 127.0.0.1 signed by it.
struct TestCertificates {
    std::string authority, certificate, key;
};

inline TestCertificates makeTestCertificates(const TempDir& dir, const std::string& openssl) {
    const auto at = [&](const char* name) { return dir.file(name); };
    {
        std::ofstream ext(at("ext.cnf"));
        ext << "subjectAltName=IP:127.0.0.1\n";
    }
    const bool made =
        run(fmt::format("{0} req -x509 -newkey rsa:2048 -nodes -keyout {1} -out {2} -days 2 "
                        "-subj /CN=velmar-test-ca",
                        openssl, at("ca.key"), at("ca.pem"))) &&
        run(fmt::format("{0} req -newkey rsa:2048 -nodes -keyout {1} -out {2} -subj /CN=127.0.0.1",
                        openssl, at("server.key"), at("server.csr"))) &&
        run(fmt::format("{0} x509 -req -in {1} -CA {2} -CAkey {3} -CAcreateserial -out {4} "
                        "-days 2 -extfile {5}",
                        openssl, at("server.csr"), at("ca.pem"), at("ca.key"), at("server.pem"),
                        at("ext.cnf")));
    if (!made)
        throw std::runtime_error("openssl could not make the test certificates");
    return {at("ca.pem"), at("server.pem"), at("server.key")};
}

}  // namespace velmar::test
