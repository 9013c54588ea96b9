// One writer writes one image, in the order writeInit, writeData, finish.
#include <cstdlib>

#include "ExpectThrow.h"
#include "ProcessHelpers.h"
#include "TestImages.h"
#include "WebPTestSupport.h"
#include "tessik/Error.h"
#include "tessik/MemoryStreamAccess.h"
#include "tessik/VariantDataValue.h"
#include "velmar/Exceptions.h"

using namespace velmar::test;
using tessik::VariantDataValue;

namespace {

// Each test gets its own plugin and memory stream; make() builds a 6 × 4 RGB writer on that
// stream.
struct Fixture {
    WebPPlugin webp;
    std::shared_ptr<tessik::MemoryStreamAccess> stream =
        std::make_shared<tessik::MemoryStreamAccess>();
    std::shared_ptr<tessik::Writer> make() {
        return webp.library->writer->createWriter(
            makeNoise(6, 4, 3, tessik::ImageInterpretation::RGB, false), stream, "WEBP", {});
    }
};

TEST(WebPWriterState, SetOptionConvertsValuesAndRefusesUnknownNames) {
    Fixture f;
    auto writer = f.make();
    // Values of other variant types are converted: an int for lossless, the string "42.5" for
    // quality, a bool for alpha_compression and a double for alpha_quality.
    writer->setOption("lossless", VariantDataValue::create(0));
    writer->setOption("quality", VariantDataValue::create(std::string("42.5")));
    writer->setOption("method", VariantDataValue::create(6));
    writer->setOption("alpha_compression", VariantDataValue::create(true));
    writer->setOption("alpha_quality", VariantDataValue::create(3.0));
    // NaN fails the quality range check like any value outside 0 to 100.
    EXPECT_THROW_EXACT(
        writer->setOption("quality", VariantDataValue::create(std::nan(""))), tessik::Error,
        "Quality should be between 0 (lossy: smallest, lossless: fastest) and 100 (lossy: "
        "largest, lossless: slowest/best)");
    // 7 is one past the top of the method range.
    EXPECT_THROW_EXACT(writer->setOption("method", VariantDataValue::create(7)), tessik::Error,
                       "Method should be between 0 (fast) and 6 (slower-better)");
    // Names must match exactly, with the same case; the empty name is unknown too.
    for (const char* name : {"Quality", "unknown", ""}) {
        EXPECT_THROW_EXACT(writer->setOption(name, VariantDataValue::create(1)), tessik::Error,
                           "Unknown option parameter. Impossible to set option");
    }
    // Refused settings leave the writer able to write.
    writer->write();
    EXPECT_FALSE(f.stream->bytes().empty());
    EXPECT_EQ(writer->pluginName(), "Tarsine");
    EXPECT_EQ(writer->pluginVersion(), "2.2.0");
}

TEST(WebPWriterState, CallsOutOfOrderAreRefused) {
    Fixture f;
    auto writer = f.make();
    EXPECT_THROW_EXACT(writer->writeData(), velmar::EncodingError,
                       "Writing data whereas header has not been written yet.");
    writer->writeInit();
    EXPECT_TRUE(f.stream->bytes().empty());  // nothing is written before writeData
    // Options are frozen as soon as writeInit has run, even though the stream is still empty.
    EXPECT_THROW_EXACT(writer->setOption("quality", VariantDataValue::create(50)),
                       velmar::EncodingError,
                       "Calling setOption whereas header has already been written.");
    EXPECT_THROW_EXACT(writer->writeInit(), velmar::EncodingError,
                       "Calling writeInit() whereas header has already been written.");
    writer->writeData();
    writer->finish();
    // A second finish() is refused with the message for data not yet written.
    EXPECT_THROW_EXACT(writer->finish(), velmar::EncodingError,
                       "Finishing file whereas data have not been written yet.");
}

TEST(WebPWriterState, WriteTwiceFailsInWriteInit) {
    Fixture f;
    auto writer = f.make();
    writer->write();
    // write() starts with writeInit, so the second write fails at its first step with writeInit's
    // message.
    EXPECT_THROW_EXACT(writer->write(), velmar::EncodingError,
                       "Calling writeInit() whereas header has already been written.");
}

TEST(WebPWriterState, FinishTooEarlyReleasesTheStream) {
    Fixture f;
    auto writer = f.make();
    writer->writeInit();
    // Two owners: the fixture and the writer; after the refused finish only the fixture's remains,
    // so the writer gave up the stream even though it threw.
    EXPECT_EQ(f.stream.use_count(), 2);
    EXPECT_THROW(writer->finish(), velmar::EncodingError);
    EXPECT_EQ(f.stream.use_count(), 1);
}

// A refused finish() releases the stream; whatever comes next must be refused, not write
// through a stream that is gone.
TEST(WebPWriterState, AWriterWhoseStreamWasReleasedRefusesToWrite) {
    const char* released = "Writing data whereas the output stream has been released.";
    const char* releasedInit = "Calling writeInit() whereas the output stream has been released.";
    {
        Fixture f;
        auto writer = f.make();
        writer->writeInit();
        EXPECT_THROW(writer->finish(), velmar::EncodingError);
        EXPECT_THROW_EXACT(writer->writeData(), velmar::EncodingError, released);
        // After the release, finish() still refuses rather than closing anything.
        EXPECT_THROW(writer->finish(), velmar::EncodingError);
    }
    {
        Fixture f;
        auto writer = f.make();
        EXPECT_THROW(writer->finish(), velmar::EncodingError);  // before writeInit
        EXPECT_THROW_EXACT(writer->writeInit(), velmar::EncodingError, releasedInit);
        EXPECT_THROW_EXACT(writer->write(), velmar::EncodingError, releasedInit);
        // writeData still gives the header message here, so the header check comes before the
        // check on the released stream.
        EXPECT_THROW_EXACT(writer->writeData(), velmar::EncodingError,
                           "Writing data whereas header has not been written yet.");
    }
    {
        Fixture f;
        TempDir dir;
        const std::string path = dir.file("released.webp");
        auto writer = f.webp.library->writer->createWriter(
            makeNoise(6, 4, 3, tessik::ImageInterpretation::RGB, false), path, "WEBP", {});
        writer->writeInit();
        EXPECT_THROW(writer->finish(), velmar::EncodingError);
        EXPECT_THROW_EXACT(writer->writeData(), velmar::EncodingError, released);
        EXPECT_FALSE(std::filesystem::exists(path));  // created, never written: removed
    }
}

// Destroys a writer that never finished, with the given logger set-up; what was written.
std::string destroyUnfinished(int level, bool setLevel) {
    Fixture f;
    if (setLevel)
        f.webp.library->writer->setLogLevel(level);
    ::testing::internal::CaptureStdout();
    {
        auto writer = f.make();
        writer->writeInit();
        EXPECT_THROW(writer->finish(), velmar::EncodingError);
    }
    return ::testing::internal::GetCapturedStdout();
}

TEST(WebPWriterState, DestroyingAnUnfinishedWriterWarns) {
    // Each case runs in its own process so the log level and logger set up by one cannot carry
    // over into the next.
    inFreshProcess([] {
        const std::string out = destroyUnfinished(3, true);
        EXPECT_NE(out.find("WebPWriter not in DONE state, but will be destroyed"),
                  std::string::npos)
            << out;
        EXPECT_NE(out.find("[warning]"), std::string::npos) << out;
    });
    // Of the levels tried, only 3 lets the warning through; 2 and 0 leave stdout empty.
    inFreshProcess([] { EXPECT_EQ(destroyUnfinished(2, true), ""); });
    inFreshProcess([] { EXPECT_EQ(destroyUnfinished(0, true), ""); });
    // No logger yet: the record is dropped, nothing breaks.
    inFreshProcess([] { EXPECT_EQ(destroyUnfinished(0, false), ""); });
}

TEST(WebPWriterState, AFinishedWriterDoesNotWarn) {
    inFreshProcess([] {
        Fixture f;
        // Even at level 6 a writer that completed write() prints nothing when it is destroyed.
        f.webp.library->writer->setLogLevel(6);
        ::testing::internal::CaptureStdout();
        f.make()->write();
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    });
}

}  // namespace
