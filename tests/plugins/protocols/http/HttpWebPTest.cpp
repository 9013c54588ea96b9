// A remote WebP image costs what is read of it: opening transfers the head of the file and
// the chunk headers, a region near the top transfers the rows above its end, and memory stays
// small whatever the file's size, whether the server honours ranges or not.
#include <gmock/gmock.h>
#include <sstream>

#include "HttpTestSupport.h"
#include "RiffChunks.h"
#include "tessik/Error.h"

using namespace velmar::test;

namespace {

std::vector<std::string> childNames(const tessik::ImageView& view) {
    std::vector<std::string> names;
    for (const auto& child : view.metadata()->children())
        names.push_back(child->name());
    return names;
}

// A small image, `padding` bytes of an unknown chunk, then an EXIF chunk: the metadata sits
// far from the head of the file.
std::vector<std::uint8_t> exifAfterPadding(std::size_t padding) {
    return withPaddingChunkBefore(withMetadata(makeWebP(64, 48), {"", "exif-block", ""}), "EXIF",
                                  padding);
}

struct HttpWebP : ::testing::Test {
    std::shared_ptr<tessik::ImageView> openRemote(const std::string& uri) const {
        return webp.extractor().createExtractor(http->openRead(uri, {}), "WEBP", {});
    }

    WebPPlugin webp;
    std::shared_ptr<velmar::ProtocolPlugin> http =
        webp.loader.load(pluginPath("velmar-http"))->protocol;
    ScopedHttpSettings scopedSettings{[] {
        tessik::HttpSettings settings = quickHttpSettings();
        settings.blockBytes = 64 * 1024;
        settings.cacheBlocks = 24;  // holds the header read
        return settings;
    }()};
    ServedFolder served;
};

TEST_F(HttpWebP, OpeningReadsTheHeadOfTheFileAndTheChunkHeadersOnly) {
    const auto file = exifAfterPadding(8 << 20);
    const std::string uri = served.add("far.webp", file);
    served.resetCount();
    const auto remote = openRemote(uri);
    // The header read asks for one 1 MiB block; the EXIF chunk's header costs one more block.
    EXPECT_LE(served.bytesSent(), (1u << 20) + 2 * 64 * 1024) << "of " << file.size();
    TempDir dir;
    writeBytes(dir.file("far.webp"), file);
    const auto local = webp.open(dir.file("far.webp"));
    EXPECT_EQ(childNames(*remote), std::vector<std::string>{"EXIF"});
    EXPECT_EQ(childNames(*remote), childNames(*local));
    EXPECT_EQ(remote->shape(), local->shape());
    EXPECT_EQ(readAll(*remote), readAll(*local));
}

// A lossy picture of 3.4 MiB, 2048 x 2048 of noise: a region at its top needs its first MiB.
Bytes largeLossyPicture() {
    EncodeSettings settings;
    settings.lossless = false;
    settings.quality = 90;
    settings.method = 0;
    return encodeWebP(noisePattern(2048, 2048, false), 2048, 2048, settings);
}

TEST_F(HttpWebP, ATopLeftRegionTransfersOnlyThePartOfTheFileAboveItsEnd) {
    std::vector<std::pair<std::string, Bytes>> files = {{"large.webp", largeLossyPicture()}};
    if (hasCorpus())
        files.emplace_back("bryce.webp", readBytes(corpusFile("bryce.webp")));
    TempDir dir;
    for (const auto& [name, file] : files) {
        SCOPED_TRACE(name);
        ASSERT_GT(file.size(), 3u << 20);  // well beyond what the region may cost
        const std::string uri = served.add(name, file);
        const tessik::RegionX region({0, 0}, {512, 512});
        served.resetCount();
        const auto remote = openRemote(uri);
        std::vector<std::uint8_t> pixels(region.elementCount() * remote->dataType().byteCount());
        remote->readRegion(region, pixels.data());
        // What libwebp needs for the region's last row (a quarter of the made file, 40 % of
        // bryce), in the 1 MiB reads of the extractor: the one of the header, then one more.
        EXPECT_LE(served.bytesSent(), (2u << 20) + 64 * 1024) << "of " << file.size();
        writeBytes(dir.file(name), file);
        std::vector<std::uint8_t> expected(pixels.size());
        webp.open(dir.file(name))->readRegion(region, expected.data());
        EXPECT_EQ(pixels, expected);
    }
}

// `velmar info` as a person runs it, remote and local; the lines but the origin compared.
// Its peak memory is measured by time(1), which starts it from a small process of its own: a
// child forked from the test would inherit the test's own high-water mark.
std::string infoWithoutOrigin(const std::string& image, long& peakKilobytes) {
    const ProcessResult result =
        runProcess({VELMAR_TIME, "-f", "peak %M", VELMAR_TOOL, "info", image});
    EXPECT_EQ(result.status, 0) << result.err;
    const auto peak = result.err.rfind("peak ");
    peakKilobytes = peak == std::string::npos ? -1 : std::stol(result.err.substr(peak + 5));
    std::string kept;
    std::istringstream lines(result.out);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("origin", 0) != 0)
            kept += line + "\n";
    }
    return kept;
}

TEST_F(HttpWebP, TheToolTellsARemoteFileAsTheLocalOneInLittleMemory) {
    if (std::string(VELMAR_TIME).empty())
        GTEST_SKIP() << "time(1) not found";
    const auto file = exifAfterPadding(64 << 20);
    const std::string uri = served.add("large.webp", file);
    TempDir dir;
    writeBytes(dir.file("large.webp"), file);
    long localPeak = 0;
    const std::string local = infoWithoutOrigin(dir.file("large.webp"), localPeak);
    EXPECT_THAT(local, ::testing::HasSubstr("EXIF"));
    ASSERT_GT(localPeak, 0);
    // With ranges the tool's own settings hold (blocks of 256 KiB); without, the body goes
    // once to an unnamed temporary file. Either way the remote file costs libcurl and a few
    // blocks more than the local one (the bound holds under sanitizers too), never a copy.
    for (const std::string query : {"", "?ranges=0"}) {
        served.resetCount();
        long peak = 0;
        EXPECT_EQ(infoWithoutOrigin(uri + query, peak), local) << query;
        EXPECT_LT(peak, localPeak + 16 * 1024) << query << ", local " << localPeak;
        if (query.empty()) {
            EXPECT_LT(served.bytesSent(), 2u << 20);
        }
    }
}

}  // namespace
