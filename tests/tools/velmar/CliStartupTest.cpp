// What the tool loads at start: HTTP access (tessik's HTTP module, libcurl and the libraries
// libcurl needs) only once an "http" or "https" URI is opened, so that reading and writing
// files does not pay for loading and relocating them.
#include <gmock/gmock.h>

#include "CliSupport.h"
#include "TestHttpServer.h"

using namespace velmar::test;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// Runs the tool with the dynamic loader saying on standard error which libraries it loads.
ProcessResult runTracingLibraries(const std::vector<std::string>& args) {
    ProcessOptions options;
    options.env = {"LD_DEBUG=libs"};
    return runTool(args, options);
}

TEST(Startup, FilesAreReadAndWrittenWithoutLoadingHttpAccess) {
    TempDir dir;
    const std::string image = dir.file("in.webp");
    writeBytes(image, makeWebP(8, 8));
    // (--version names the libraries every plugin runs with, libcurl among them: it loads
    // them all, as it must.)
    const std::vector<std::string> commands[] = {
        {"--help"},
        {"info", image},
        {"decode", image, dir.file("out.png")},
        {"encode", dir.file("out.png"), dir.file("out.webp")},
    };
    for (const auto& args : commands) {
        SCOPED_TRACE(args[0]);
        const auto run = runTracingLibraries(args);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_THAT(run.err, Not(HasSubstr("libcurl")));
        EXPECT_THAT(run.err, Not(HasSubstr("libtessik-http")));
    }
}

// Plugins are loaded when a command first needs what they offer, known from the identity
// their libraries carry: a WebP file read into a PPM file loads neither the PNG nor the JPEG
// plugin, nor libpng or libjpeg; listing the plugins loads them all.
TEST(Startup, ACommandLoadsOnlyThePluginsItUses) {
    TempDir dir;
    const std::string image = dir.file("in.webp");
    writeBytes(image, makeWebP(8, 8));
    const auto decode = runTracingLibraries({"decode", image, dir.file("out.ppm")});
    ASSERT_EQ(decode.status, 0) << decode.err;
    EXPECT_THAT(decode.err, HasSubstr("libvelmar-WebP"));
    EXPECT_THAT(decode.err, HasSubstr("libvelmar-PNM"));
    for (const char* unused : {"libvelmar-PNG", "libvelmar-JPEG", "libpng", "libjpeg",
                               "libvelmar-s3", "libvelmar-http", "libvelmar-filesystem"})
        EXPECT_THAT(decode.err, Not(HasSubstr(unused))) << unused;
    const auto plugins = runTracingLibraries({"plugins"});
    ASSERT_EQ(plugins.status, 0) << plugins.err;
    for (const char* every : {"libvelmar-PNG", "libvelmar-JPEG", "libvelmar-s3"})
        EXPECT_THAT(plugins.err, HasSubstr(every)) << every;
}

// The tool knows no format: every codec is a plugin's, so the tool's own dynamic section names
// none of their libraries.
TEST(Startup, TheToolLinksNoCodecLibrary) {
    const auto dynamic = runProcess({"readelf", "-d", VELMAR_TOOL});
    ASSERT_EQ(dynamic.status, 0) << dynamic.err;
    EXPECT_THAT(dynamic.out, HasSubstr("libvelmar"));
    for (const char* codec : {"libwebp", "libpng", "libjpeg", "libgif", "libz.", "libcurl"})
        EXPECT_THAT(dynamic.out, Not(HasSubstr(codec))) << codec;
}

TEST(Startup, AnHttpUriLoadsHttpAccessWhenItIsOpened) {
    TempDir root, uploads;
    writeBytes(root.file("in.webp"), makeWebP(8, 8));
    const TestHttpServer server(root.path().string(), uploads.path().string());
    const auto run = runTracingLibraries({"info", server.url("/files/in.webp")});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_THAT(run.out, HasSubstr("width:          8\n"));
    EXPECT_THAT(run.err, HasSubstr("libtessik-http"));
    EXPECT_THAT(run.err, HasSubstr("libcurl"));
}

}  // namespace
