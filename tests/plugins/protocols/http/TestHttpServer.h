#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "ProcessRunner.h"

namespace velmar::test {

// The test's own server (test_server.py) on 127.0.0.1, started here and stopped with the
// object. HTTPS when a certificate and key are given.
class TestHttpServer {
public:
    TestHttpServer(const std::string& root, const std::string& uploads,
                   const std::string& cert = "", const std::string& key = "") {
        std::vector<std::string> args = {"python3", VELMAR_TEST_SERVER, "--root",
                                         root,      "--uploads",        uploads};
        if (!cert.empty())
            args.insert(args.end(), {"--cert", cert, "--key", key});
        m_process = std::make_unique<BackgroundProcess>(args);
        const std::string line = m_process->readLine();
        if (line.rfind("PORT ", 0) != 0)
            throw std::runtime_error("test server did not start");
        m_port = std::stoi(line.substr(5));
        m_base = std::string(cert.empty() ? "http" : "https") + "://127.0.0.1:" + line.substr(5);
    }

    std::string url(const std::string& path) const { return m_base + path; }
    int port() const { return m_port; }

private:
    std::unique_ptr<BackgroundProcess> m_process;
    std::string m_base;
    int m_port = 0;
};

}  // namespace velmar::test
