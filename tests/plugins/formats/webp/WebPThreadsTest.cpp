// The creation option "webp.threads": asked for, libwebp decodes and encodes with a second
// thread and the results stay byte for byte the same; absent, everything runs on the caller's
// thread; the writer's setOption does not know the key. The threads are seen from inside the
// streams libwebp works through: the extractor's reads and the writer's writes happen while
// libwebp's worker exists.
#include <algorithm>
#include <filesystem>

#include "ExpectThrow.h"
#include "TestImages.h"
#include "WebPFixtures.h"
#include "WebPTestSupport.h"
#include "tessik/Error.h"
#include "tessik/MemoryStreamAccess.h"
#include "tessik/VariantDataValue.h"

using namespace velmar::test;

namespace {

std::size_t threadCount() {
    const std::filesystem::directory_iterator tasks("/proc/self/task");
    return static_cast<std::size_t>(std::distance(begin(tasks), end(tasks)));
}

// An in-memory stream that hands out at most `piece` bytes per read and notes the most
// threads the process had at any read or write.
class ThreadWatchingStream final : public tessik::MemoryStreamAccess {
public:
    explicit ThreadWatchingStream(std::vector<std::uint8_t> bytes = {}, std::uint64_t piece = 1024)
        : MemoryStreamAccess(std::move(bytes)), m_piece(piece) {}
    std::uint64_t read(std::uint64_t count, void* dst) override {
        mostThreads = std::max(mostThreads, threadCount());
        return MemoryStreamAccess::read(std::min(count, m_piece), dst);
    }
    std::uint64_t write(std::uint64_t count, const void* src) override {
        mostThreads = std::max(mostThreads, threadCount());
        return MemoryStreamAccess::write(count, src);
    }
    std::size_t mostThreads = 0;

private:
    std::uint64_t m_piece;
};

velmar::OptionMap withThreads(bool threads) {
    velmar::OptionMap options;
    options.set("webp.threads", threads);
    return options;
}

// libwebp decodes lossy images of at least 512 pixels a side with a worker thread.
TEST(WebPThreads, AskedForTheExtractorDecodesWithASecondThreadToTheSamePixels) {
    WebPPlugin webp;
    const auto file = makeWebP(1024, 96, {false, true});
    const std::size_t before = threadCount();
    struct Case {
        const char* name;
        velmar::OptionMap options;
        std::size_t threads;
    } cases[] = {{"absent", {}, before},
                 {"false", withThreads(false), before},
                 {"true", withThreads(true), before + 1}};
    const tessik::RegionX regions[] = {tessik::RegionX({0, 0}, {1024, 96}),
                                       tessik::RegionX({3, 17}, {700, 60})};
    std::vector<std::vector<std::uint8_t>> reference;  // each region as read without threads
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (std::size_t i = 0; i < std::size(regions); ++i) {
            auto stream = std::make_shared<ThreadWatchingStream>(file);
            auto view = webp.extractor().createExtractor(stream, "WEBP", c.options);
            std::vector<std::uint8_t> pixels(regions[i].elementCount() * 4);
            stream->mostThreads = 0;
            view->readRegion(regions[i], pixels.data());
            EXPECT_EQ(stream->mostThreads, c.threads);
            if (reference.size() <= i)
                reference.push_back(pixels);
            EXPECT_EQ(pixels, reference[i]);
        }
    }
    EXPECT_EQ(reference[0], libwebpDecode(file, true));
}

TEST(WebPThreads, AskedForTheWriterEncodesWithMoreThreadsToTheSameFile) {
    WebPPlugin webp;
    const auto image = makeNoise(640, 96, 4, tessik::ImageInterpretation::RGB, true);
    const std::size_t before = threadCount();
    for (const bool lossless : {false, true}) {
        SCOPED_TRACE(lossless ? "lossless" : "lossy");
        std::vector<std::vector<std::uint8_t>> files;
        for (const bool threads : {false, true}) {
            velmar::OptionMap options = withThreads(threads);
            options.set("lossless", lossless);
            auto stream = std::make_shared<ThreadWatchingStream>();
            webp.library->writer->createWriter(image, stream, "WEBP", options)->write();
            files.push_back(stream->bytes());
            // The lossy encoder's alpha worker still exists when the file is written.
            if (!lossless) {
                EXPECT_EQ(stream->mostThreads, threads ? before + 1 : before);
            }
        }
        EXPECT_EQ(files[0], files[1]);
    }
}

TEST(WebPThreads, TheWritersSetOptionDoesNotKnowTheKey) {
    WebPPlugin webp;
    const auto image = makeNoise(8, 8, 3, tessik::ImageInterpretation::RGB, false);
    auto writer = webp.library->writer->createWriter(
        image, std::make_shared<tessik::MemoryStreamAccess>(), "WEBP", velmar::OptionMap());
    EXPECT_THROW_EXACT(writer->setOption("webp.threads", tessik::VariantDataValue::create(true)),
                       tessik::Error, "Unknown option parameter. Impossible to set option");
}

TEST(WebPThreads, AValueOfAnotherKindIsRefused) {
    WebPPlugin webp;
    velmar::OptionMap options;
    options.set("webp.threads", 2);
    const auto file = makeWebP(8, 8);
    EXPECT_THROW_EXACT(webp.extractor().createExtractor(
                           std::make_shared<tessik::MemoryStreamAccess>(file), "WEBP", options),
                       tessik::Error, "Option webp.threads holds a integer value, not a bool");
    EXPECT_THROW_EXACT(webp.library->writer->createWriter(
                           makeNoise(8, 8, 3, tessik::ImageInterpretation::RGB, false),
                           std::make_shared<tessik::MemoryStreamAccess>(), "WEBP", options),
                       tessik::Error, "Option webp.threads holds a integer value, not a bool");
}

}  // namespace
