// The plugin's logger comes into being with the first valid setLogLevel. The logger is
// process-wide state, so every case runs in a child process of its own.
#include <spdlog/spdlog.h>
#include <cstdlib>
#include <filesystem>

#include "ExpectThrow.h"
#include "ProcessHelpers.h"
#include "TestImages.h"
#include "WebPTestSupport.h"
#include "tessik/Error.h"
#include "tessik/MemoryStreamAccess.h"

using namespace velmar::test;

namespace {

// What the plugin's logger writes on standard output for one record of each level.
std::string recordsWritten() {
    // spdlog::get gives null when no logger of that name is registered, and the "<no logger>" text
    // then fails every comparison with expected output.
    auto logger = spdlog::get("Tarsine");
    if (!logger)
        return "<no logger>";
    ::testing::internal::CaptureStdout();
    // One record goes out at every level, from critical down to trace, so the records that appear
    // show the logger's threshold; the tests look only at which substrings appear, not at their
    // order.
    logger->critical("c-record");
    logger->error("e-record");
    logger->warn("w-record");
    logger->info("i-record");
    logger->debug("d-record");
    logger->trace("t-record");
    return ::testing::internal::GetCapturedStdout();
}

bool has(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

// Level 4 lets info through but not debug, so finding i-record and not d-record shows that the
// first call's level stayed and the later 0 and 6 were ignored.
TEST(PluginLogger, FirstLevelStaysAndLaterCallsChangeNothing) {
    inFreshProcess([] {
        WebPPlugin webp;
        EXPECT_EQ(spdlog::get("Tarsine"), nullptr);
        webp.extractor().setLogLevel(4);
        webp.extractor().setLogLevel(0);
        // The writer plugin object is checked before use, so the case runs whether or not the
        // library offers one.
        if (webp.library->writer)
            webp.library->writer->setLogLevel(6);
        const std::string out = recordsWritten();
        EXPECT_TRUE(has(out, "i-record")) << out;
        // The logger's name appears in brackets in each written record.
        EXPECT_TRUE(has(out, "[Tarsine]")) << out;
        EXPECT_FALSE(has(out, "d-record")) << out;
    });
}

TEST(PluginLogger, LevelZeroCreatesASilentLogger) {
    inFreshProcess([] {
        WebPPlugin webp;
        // Level 0 still registers a logger, so recordsWritten returns an empty string and not "<no
        // logger>".
        webp.extractor().setLogLevel(0);
        EXPECT_EQ(recordsWritten(), "");
    });
}

TEST(PluginLogger, WarningsAreWrittenAtLevelThreeNotTwo) {
    // Level 3 is the first that lets warnings through; at 2 only critical and error records are
    // written.
    for (int level : {3, 2}) {
        inFreshProcess([level] {
            WebPPlugin webp;
            webp.extractor().setLogLevel(level);
            const std::string out = recordsWritten();
            EXPECT_TRUE(has(out, "e-record")) << out;
            EXPECT_EQ(has(out, "w-record"), level == 3) << out;
            EXPECT_FALSE(has(out, "i-record")) << out;
        });
    }
}

TEST(PluginLogger, ARefusedFirstLevelLeavesNoLoggerAndALaterValidOneWorks) {
    // The levels just outside the accepted 0 to 6 range are refused.
    for (int refused : {7, -1}) {
        inFreshProcess([refused] {
            WebPPlugin webp;
            EXPECT_THROW_EXACT(webp.extractor().setLogLevel(refused), tessik::Error,
                               "unsupported log level");
            // A refused level registers nothing, so the next valid call is still the first one and
            // sets the level.
            EXPECT_EQ(spdlog::get("Tarsine"), nullptr);
            webp.extractor().setLogLevel(3);
            EXPECT_TRUE(has(recordsWritten(), "w-record"));
        });
    }
}

TEST(PluginLogger, EachLevelWritesItsRecordsAndThoseAbove) {
    const char* records[] = {"c-record", "e-record", "w-record",
                             "i-record", "d-record", "t-record"};
    // Level n writes the first n records of the list; for example, level 2 writes c-record and
    // e-record only, and level 0 writes none.
    for (int level = 0; level <= 6; ++level) {
        inFreshProcess([&] {
            WebPPlugin webp;
            webp.extractor().setLogLevel(level);
            const std::string out = recordsWritten();
            for (int record = 0; record < 6; ++record)
                EXPECT_EQ(has(out, records[record]), record < level) << level << out;
        });
    }
}

TEST(PluginLogger, TheWriterPluginObjectCreatesTheLoggerUnderThePluginName) {
    inFreshProcess([] {
        WebPPlugin webp;
        // Level 5 maps to spdlog's debug, as the next checks confirm.
        webp.library->writer->setLogLevel(5);
        const auto logger = spdlog::get("Tarsine");
        ASSERT_NE(logger, nullptr);
        EXPECT_EQ(logger->level(), spdlog::level::debug);
        // The extractor's later call does not lower the level that the writer's first call set.
        webp.extractor().setLogLevel(1);
        EXPECT_EQ(logger->level(), spdlog::level::debug);
    });
}

// Destroys a writer of `library` that never finished; what its warning wrote.
std::string unfinishedWriterWarning(const velmar::PluginLibrary& library) {
    ::testing::internal::CaptureStdout();
    // The writer that createWriter returns is discarded at the end of the statement without being
    // finished, and destroying it writes the warning that is captured here.
    library.writer->createWriter(makeNoise(2, 2, 3, tessik::ImageInterpretation::RGB, false),
                                 std::make_shared<tessik::MemoryStreamAccess>(), "WEBP", {});
    return ::testing::internal::GetCapturedStdout();
}

// The first plugin is destroyed before the second is created, yet the warning still appears: the
// level 3 set at first stays in effect, and the later level 0 is ignored.
TEST(PluginLogger, LoadingTheSameFileAgainKeepsItsOneLogger) {
    inFreshProcess([] {
        {
            WebPPlugin first;
            first.extractor().setLogLevel(3);
        }
        WebPPlugin again;
        again.extractor().setLogLevel(0);  // changes nothing: the library has its logger
        EXPECT_TRUE(has(unfinishedWriterWarning(*again.library), "not in DONE state"));
    });
}

// The spdlog registry holds one logger per name: a copy of the library loaded from another
// path finds the plugin's name taken and gets a logger of its own.
TEST(PluginLogger, ACopyOfTheLibraryFromAnotherPathLogsToo) {
    TempDir dir;
    // The copy has a different file name and path, so the loader opens it as a library separate
    // from the original.
    const std::string copy = dir.file("libvelmar-WebP-copy.so");
    std::filesystem::copy_file(pluginPath("velmar-WebP"), copy);
    inFreshProcess([&] {
        WebPPlugin original;
        original.extractor().setLogLevel(2);
        velmar::PluginLoader loader;
        const auto second = loader.load(copy);
        // Distinct writer objects show that the second load did not return the original library.
        ASSERT_NE(second->writer.get(), original.library->writer.get());
        EXPECT_NO_THROW(second->writer->setLogLevel(3));
        EXPECT_TRUE(has(unfinishedWriterWarning(*second), "not in DONE state"));
        // The original's logger stays at level 2, which writes errors only, so its warning is not
        // written, while the copy's logger at level 3 writes its own.
        EXPECT_FALSE(has(unfinishedWriterWarning(*original.library), "not in DONE state"));
        // The registered name still belongs to the original's logger: the copy's level 3 did not
        // change it.
        EXPECT_EQ(spdlog::get("Tarsine")->level(), spdlog::level::err);
    });
}

}  // namespace
