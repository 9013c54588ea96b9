#pragma once

// What the tests of the "s3" plugin share: the plugin loaded as a host loads it, a server,
// and the bytes of objects.
#include <gtest/gtest.h>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "PluginFiles.h"
#include "TestS3Server.h"
#include "tessik/Error.h"
#include "velmar/PluginLoader.h"

namespace velmar::test {

// Byte i of an object made by the server's --object: i % 251.
inline std::vector<std::uint8_t> patternBytes(std::uint64_t offset, std::uint64_t count) {
    std::vector<std::uint8_t> bytes(count);
    for (std::uint64_t i = 0; i < count; ++i)
        bytes[i] = static_cast<std::uint8_t>((offset + i) % 251);
    return bytes;
}

// Bytes that differ from those of patternBytes and from one object to the next.
inline std::vector<std::uint8_t> objectBytes(std::uint64_t count, unsigned seed) {
    std::vector<std::uint8_t> bytes(count);
    std::uint32_t state = seed * 2654435761u + 1;
    for (auto& byte : bytes) {
        state = state * 1664525u + 1013904223u;
        byte = static_cast<std::uint8_t>(state >> 24);
    }
    return bytes;
}

// The message of the tessik::Error that `call` throws; "<no error>" when it throws none.
inline std::string errorOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const tessik::Error& error) {
        return error.what();
    }
    return "<no error>";
}

// The plugin, loaded as a host loads it.
class S3PluginLibrary {
public:
    velmar::ProtocolPlugin& plugin() const { return *library->protocol; }

    velmar::PluginLoader loader;
    std::shared_ptr<const velmar::PluginLibrary> library = loader.load(pluginPath("velmar-s3"));
};

// The plugin, a server set up by `serverArgs`, and the environment of a client with the
// server's user keys (or none).
class S3Fixture : public S3PluginLibrary {
public:
    explicit S3Fixture(const std::vector<std::string>& serverArgs, bool withUserKeys = true)
        : server(serverArgs),
          environment(s3ClientEnvironment(
              server, withUserKeys ? std::optional(server.user) : std::nullopt)) {}

    void write(const std::string& uri, const std::vector<std::uint8_t>& bytes) const {
        auto stream = plugin().openWrite(uri, {});
        ASSERT_EQ(stream->write(bytes.size(), bytes.data()), bytes.size());
        stream->close();
    }

    std::vector<std::uint8_t> read(const std::string& uri) const {
        auto source = plugin().openRead(uri, {});
        std::vector<std::uint8_t> bytes(source->size());
        EXPECT_EQ(source->readAt(0, bytes.size(), bytes.data()), bytes.size());
        return bytes;
    }

    TestS3Server server;
    ScopedEnvironment environment;
};

}  // namespace velmar::test

// Skips the test, saying why, where the S3 server cannot run.
#define VELMAR_SKIP_WITHOUT_S3_SERVER()                                            \
    do {                                                                           \
        if (const std::string why = velmar::test::s3ServerMissing(); !why.empty()) \
            GTEST_SKIP() << why;                                                   \
    } while (false)
