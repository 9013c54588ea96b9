// One contract, run over every protocol plugin loaded as the host loads it: identity,
// lower-case schemes, the exported data symbols, the libraries it says it runs with, a
// setLogLevel that never throws, the exact refusals, and a write-then-read round trip.
#include <gtest/gtest.h>
#include <algorithm>
#include <cctype>
#include <climits>
#include <functional>
#include <memory>

#include "ExpectThrow.h"
#include "PluginFiles.h"
#include "RuntimeLibraryVersions.h"
#include "TempDir.h"
#include "TestHttpServer.h"
#include "TestS3Server.h"
#include "tessik/Error.h"
#include "velmar/Exceptions.h"
#include "velmar/PluginIdentityNote.h"
#include "velmar/PluginLoader.h"

using namespace velmar::test;

namespace {

// Where a round trip writes and where it reads the bytes back, with whatever must exist
// meanwhile (a folder, a server); or why there can be none here.
struct Place {
    virtual ~Place() = default;
    std::string writeUri, readUri;
    std::string missing;
};

struct LocalFolder final : Place {
    LocalFolder() { writeUri = readUri = "file://" + dir.file("round-trip.bin"); }
    TempDir dir;
};

struct LocalServer final : Place {
    LocalServer() {
        writeUri = server.url("/upload/round-trip.bin");
        readUri = server.url("/files/round-trip.bin");
    }
    TempDir dir;
    TestHttpServer server{dir.path().string(), dir.path().string()};
};

// A bucket of moto's S3 server, with the environment the "s3" plugin reads pointing at it.
struct LocalObjectStore final : Place {
    LocalObjectStore() {
        missing = s3ServerMissing();
        if (!missing.empty())
            return;
        server =
            std::make_unique<TestS3Server>(std::vector<std::string>{"--bucket", "bkt", "--user"});
        environment =
            std::make_unique<ScopedEnvironment>(s3ClientEnvironment(*server, server->user));
        writeUri = readUri = "s3://bkt/round-trip.bin";
    }
    std::unique_ptr<TestS3Server> server;
    std::unique_ptr<ScopedEnvironment> environment;
};

struct Contract {
    const char* target;
    const char* name;
    const char* version;
    std::unordered_set<std::string> schemes;
    const char* label;  // how the refusals name the protocol
    bool existsRefused, listRefused;
    // Whether exists("") and list("", "") answer (rather than refuse the empty URI).
    bool answersEmptyArguments;
    std::function<std::unique_ptr<Place>()> place;
    // The libraries the plugin says it runs with (velmar_library_versions), each with the
    // version it gives when this test asks it; null for a plugin that names none.
    std::vector<velmar::LibraryVersion> (*libraries)() = nullptr;
};

const Contract kContracts[] = {
    {"velmar-filesystem",
     "filesystem_plugin",
     "1.0.0",
     {"file"},
     "FileSystem",
     false,
     false,
     true,
     [] { return std::make_unique<LocalFolder>(); }},
    {"velmar-http",
     "http_plugin",
     "1.0.0",
     {"http", "https"},
     "HTTP",
     true,
     true,
     false,
     [] { return std::make_unique<LocalServer>(); },
     &curlLibraryVersions},
    {"velmar-s3",
     "s3_plugin",
     "1.0.0",
     {"s3"},
     "S3",
     false,
     false,
     false,
     [] { return std::make_unique<LocalObjectStore>(); },
     &curlLibraryVersions},
};

// Shown in test names and failures.
void PrintTo(const Contract& contract, std::ostream* out) {
    *out << contract.target;
}

class ProtocolPluginContract : public ::testing::TestWithParam<Contract> {
protected:
    velmar::ProtocolPlugin& plugin() const { return *library->protocol; }

    velmar::PluginLoader loader;
    std::shared_ptr<const velmar::PluginLibrary> library =
        loader.load(pluginPath(GetParam().target));
};

TEST_P(ProtocolPluginContract, AnswersItsIdentity) {
    const auto& contract = GetParam();
    ASSERT_NE(library->protocol, nullptr);
    EXPECT_EQ(library->extractor, nullptr);
    EXPECT_EQ(library->writer, nullptr);
    EXPECT_EQ(plugin().apiVersion(), 2);
    EXPECT_EQ(plugin().name(), contract.name);
    EXPECT_EQ(&plugin().name(), &plugin().name());
    EXPECT_EQ(plugin().version(), velmar::PluginVersion(contract.version));
    EXPECT_EQ(plugin().schemes(), contract.schemes);
}

TEST_P(ProtocolPluginContract, HasLowerCaseSchemesFoundInAnyCase) {
    for (const auto& scheme : plugin().schemes()) {
        std::string upper = scheme;
        std::transform(upper.begin(), upper.end(), upper.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        EXPECT_TRUE(std::none_of(scheme.begin(), scheme.end(), [](unsigned char c) {
            return std::isupper(c) || c == ':';
        })) << scheme;
        EXPECT_EQ(plugin().schemes().count(upper), 0u) << upper;
        EXPECT_EQ(loader.findProtocol(scheme), library->protocol);
        EXPECT_EQ(loader.findProtocol(upper), library->protocol);
    }
    EXPECT_EQ(loader.findProtocol("ftp"), nullptr);
}

// What the library says it offers before it is loaded is what its object offers once it is.
TEST_P(ProtocolPluginContract, CarriesItsIdentityReadableBeforeLoading) {
    const auto note = velmar::PluginIdentityNote::read(pluginPath(GetParam().target));
    ASSERT_TRUE(note);
    EXPECT_EQ(note->name, plugin().name());
    EXPECT_EQ(note->version, plugin().version().toString());
    EXPECT_TRUE(note->protocol);
    EXPECT_FALSE(note->extractor || note->writer);
    EXPECT_EQ(note->schemes, plugin().schemes());
}

// Its plugin object, and the libraries it runs with where it names them.
TEST_P(ProtocolPluginContract, ExportsOnlyItsPluginObjectAsData) {
    std::vector<DynamicSymbol> expected;
    if (GetParam().libraries != nullptr)
        expected.push_back({'D', "velmar_library_versions"});
    expected.push_back({'D', "velmar_protocol_plugin"});
    EXPECT_EQ(definedDynamicSymbols(pluginPath(GetParam().target)), expected);
}

// libcurl as it answers when asked at run time, through tessik's HTTP access.
TEST_P(ProtocolPluginContract, NamesTheLibrariesItRunsWithAtTheirRunTimeVersions) {
    const auto libraries = GetParam().libraries;
    EXPECT_EQ(loader.libraryVersions(),
              libraries != nullptr ? libraries() : std::vector<velmar::LibraryVersion>{});
}

TEST_P(ProtocolPluginContract, IgnoresEveryLogLevel) {
    for (int level : {INT_MIN, -1, 0, 3, 6, 7, 100, INT_MAX})
        EXPECT_NO_THROW(plugin().setLogLevel(level)) << level;
}

TEST_P(ProtocolPluginContract, RefusesExactlyWhatItDoesNotSupport) {
    const auto& contract = GetParam();
    const std::string suffix = std::string(" is not supported for ") + contract.label + " protocol";
    for (const std::string arg : {"", "x", "file:///tmp/*", "http://h/a"}) {
        SCOPED_TRACE(arg);
        EXPECT_THROW_EXACT(plugin().addCredentials(arg, arg, arg), velmar::UnsupportedOperation,
                           "Adding credentials" + suffix);
        if (contract.existsRefused) {
            EXPECT_THROW_EXACT(plugin().exists(arg), velmar::UnsupportedOperation,
                               "Existence check" + suffix);
        }
        if (contract.listRefused) {
            EXPECT_THROW_EXACT(plugin().list(arg, arg), velmar::UnsupportedOperation,
                               "Listing" + suffix);
        }
    }
    if (contract.answersEmptyArguments) {
        EXPECT_NO_THROW(plugin().exists(""));
        EXPECT_NO_THROW(plugin().list("", ""));
    }
}

TEST_P(ProtocolPluginContract, ReadsBackWhatItWrote) {
    const auto place = GetParam().place();
    if (!place->missing.empty())
        GTEST_SKIP() << place->missing;
    std::vector<std::uint8_t> bytes(70000);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 256);
    auto out = plugin().openWrite(place->writeUri, {});
    EXPECT_TRUE(out->support(tessik::StreamAccessCapability::WRITE));
    ASSERT_EQ(out->write(bytes.size(), bytes.data()), bytes.size());
    out->close();
    auto in = plugin().openRead(place->readUri, {});
    ASSERT_EQ(in->size(), bytes.size());
    std::vector<std::uint8_t> back(bytes.size());
    EXPECT_EQ(in->readAt(0, back.size(), back.data()), back.size());
    EXPECT_EQ(back, bytes);
}

std::string labelOf(const ::testing::TestParamInfo<Contract>& contract) {
    return contract.param.label;
}

INSTANTIATE_TEST_SUITE_P(EveryProtocolPlugin, ProtocolPluginContract,
                         ::testing::ValuesIn(kContracts), labelOf);

}  // namespace
