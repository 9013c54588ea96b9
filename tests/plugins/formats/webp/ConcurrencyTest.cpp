// Distinct extractors and writers used from several threads at once, and concurrent first
// calls of setLogLevel, as ThreadSanitizer checks them (the tsan preset runs this binary).
#include <spdlog/spdlog.h>
#include <algorithm>
#include <atomic>
#include <thread>

#include "TestImages.h"
#include "WebPSamples.h"
#include "WebPTestSupport.h"
#include "tessik/MemoryStreamAccess.h"
#include "tessik/StreamAccessFactory.h"

using namespace velmar::test;

namespace {

// Number of threads each test starts; it also sizes the per-thread arrays of files and names
// below.
constexpr int kThreads = 4;

// Starts one thread per index 0 to kThreads - 1, each running work(t), and joins them all before
// returning, so what the lambdas capture by reference outlives them and the atomic counters are
// final when read.
template <typename Work>
void onThreads(Work work) {
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(work, t);
    for (auto& thread : threads)
        thread.join();
}

TEST(Concurrency, DistinctExtractorsReadAtTheSameTime) {
    WebPPlugin webp;
    std::string files[kThreads];
    const char* names[kThreads] = {"made-lossy-128x128.webp", "made-lossless-64x48.webp",
                                   "made-lossy-alpha-64x48.webp",
                                   "made-lossy-alpha-best-filter-40x30.webp"};
    // The expected pixels are read once on the main thread, before any thread starts, so each
    // thread only compares against them.
    std::vector<std::vector<std::uint8_t>> expected;
    for (int t = 0; t < kThreads; ++t) {
        files[t] = madeWebPFile(names[t]);
        expected.push_back(readAll(*webp.open(files[t])));
    }
    std::atomic<int> mismatches{0};
    // Each thread opens its own view of its own file five times; a mismatch is counted in an
    // atomic and checked after the join.
    onThreads([&](int t) {
        for (int round = 0; round < 5; ++round) {
            auto view = webp.open(files[t]);
            if (readAll(*view) != expected[static_cast<std::size_t>(t)])
                ++mismatches;
            // Reads a single pixel at (1, 1) into a buffer sized to one pixel's byte count.
            std::vector<std::uint8_t> pixel(view->dataType().byteCount());
            view->read({1, 1}, pixel.data());
        }
    });
    EXPECT_EQ(mismatches.load(), 0);
}

TEST(Concurrency, DistinctWritersEncodeAtTheSameTime) {
    WebPPlugin webp;
    std::vector<std::shared_ptr<tessik::ImageView>> images;
    for (int t = 0; t < kThreads; ++t) {
        // Thread t gets a 40 + t by 30 picture; odd t has four channels with alpha, even t three
        // without.
        images.push_back(
            makeNoise(40 + t, 30, t % 2 ? 4 : 3, tessik::ImageInterpretation::RGB, t % 2 == 1));
    }
    std::atomic<int> failures{0};
    onThreads([&](int t) {
        for (int round = 0; round < 3; ++round) {
            auto stream = std::make_shared<tessik::MemoryStreamAccess>();
            velmar::OptionMap options;
            // Rounds 0 and 2 encode lossless, round 1 lossy.
            options.set("lossless", round % 2 == 0);
            webp.library->writer
                ->createWriter(images[static_cast<std::size_t>(t)], stream, "WEBP", options)
                ->write();
            auto back = webp.extractor().createExtractor(
                tessik::StreamAccessFactory::fromMemory(stream->bytes()), "WEBP", {});
            // The width read back must be the one written, e.g. 42 for thread 2.
            if (back->shape()[0] != std::uint64_t(40 + t))
                ++failures;
        }
    });
    EXPECT_EQ(failures.load(), 0);
}

TEST(Concurrency, FirstSetLogLevelCallsRaceSafely) {
    WebPPlugin webp;
    ASSERT_EQ(spdlog::get("Tarsine"), nullptr) << "the logger must not exist before the race";
    // Each thread asks for its own level: 1 to 4, critical to info.
    onThreads([&](int t) {
        // Even threads set the level through the writer, odd ones through the extractor, so both
        // entry points race to create the logger.
        if (t % 2 == 0) {
            webp.library->writer->setLogLevel(t + 1);
        } else {
            webp.extractor().setLogLevel(t + 1);
        }
        // Writers destroyed unfinished log through whichever call created the logger.
        auto writer = webp.library->writer->createWriter(
            makeNoise(4, 4, 3, tessik::ImageInterpretation::RGB, false),
            std::make_shared<tessik::MemoryStreamAccess>(), "WEBP", {});
    });
    // One logger, at the level of the one call that created it; later calls change nothing.
    const auto logger = spdlog::get("Tarsine");
    ASSERT_NE(logger, nullptr);
    const spdlog::level::level_enum requested[] = {spdlog::level::critical, spdlog::level::err,
                                                   spdlog::level::warn, spdlog::level::info};
    // Which of the four levels wins depends on thread order, so only membership is checked.
    EXPECT_NE(std::find(std::begin(requested), std::end(requested), logger->level()),
              std::end(requested));
    const auto created = logger->level();
    // Levels 0 and 6 lie outside the four asked for first, so any change they made would show in
    // the level.
    onThreads([&](int t) { webp.extractor().setLogLevel(t % 2 == 0 ? 0 : 6); });
    EXPECT_EQ(spdlog::get("Tarsine"), logger);
    EXPECT_EQ(logger->level(), created);
}

}  // namespace
