// The extractor as a host uses it: regions, files cut short, headers that lie, samples the
// header does not allow, the file layout, where the view comes from, and the reads it makes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ExpectThrow.h"
#include "NetpbmTestSupport.h"
#include "TempDir.h"
#include "tessik/Error.h"
#include "tessik/FileLayoutExtension.h"
#include "tessik/MetadataPayloads.h"
#include "tessik/ViewOriginExtension.h"
#include "velmar/ImageOpening.h"
#include "velmar/OptionKeys.h"

using namespace velmar::test;

namespace {

velmar::OptionMap withLayout() {
    velmar::OptionMap options;
    options.set(velmar::keys::kFileLayout, true);
    return options;
}

tessik::FileLayout layoutOf(const tessik::ImageView& view) {
    return std::dynamic_pointer_cast<tessik::FileLayoutExtension>(
               view.extension(tessik::kFileLayoutExtensionId))
        ->layout();
}

Bytes readRegion(tessik::ImageView& view, const tessik::RegionX& region) {
    Bytes out(region.elementCount() * view.dataType().byteCount());
    view.readRegion(region, out.data());
    return out;
}

// The part of `whole` (w pixels a row, `channels` samples a pixel) that `region` covers.
Bytes partOf(const Bytes& whole, std::uint64_t w, std::uint32_t channels,
             const tessik::RegionX& region) {
    Bytes part;
    for (std::uint64_t y = 0; y < region.size()[1]; ++y) {
        const auto start =
            whole.begin() +
            static_cast<long>(((region.origin()[1] + y) * w + region.origin()[0]) * channels);
        part.insert(part.end(), start, start + static_cast<long>(region.size()[0] * channels));
    }
    return part;
}

// Before, a PAM file's tuple type was skipped unread: a CMYK file of depth 4 was taken for
// RGBA, its black channel becoming alpha, and encoded without a word.
TEST(NetpbmExtractor, RefusesACmykPamInsteadOfTakingBlackForAlpha) {
    NetpbmPlugin netpbm;
    const std::string fields = "P7\nWIDTH 2\nHEIGHT 1\nDEPTH 4\nMAXVAL 255\nTUPLTYPE ";
    const Bytes samples = {10, 20, 30, 40, 50, 60, 70, 80};
    EXPECT_THROW_EXACT(netpbm.open(fileOf(fields + "CMYK\nENDHDR\n", samples), "PAM"),
                       tessik::Error,
                       "PAM tuple type CMYK of depth 4 not supported: GRAYSCALE (depth 1), "
                       "GRAYSCALE_ALPHA (2), RGB (3) or RGB_ALPHA (4)");
    const auto rgba = netpbm.open(fileOf(fields + "RGB_ALPHA\nENDHDR\n", samples), "PAM");
    EXPECT_EQ(readAll(*rgba), samples);
}

// Every region, of 8-bit, scaled and 16-bit samples alike, reads as the same part of the
// whole; regions outside the picture are refused, empty ones read nothing.
TEST(NetpbmExtractor, EveryRegionIsThatPartOfTheWhole) {
    NetpbmPlugin netpbm;
    const std::uint64_t w = 37, h = 23;
    const Bytes stored = everyValue(w * h * 4 * 2, 3);
    const struct {
        const char* why;
        std::string header;
        std::uint32_t channels;
    } files[] = {
        {"8-bit RGBA", "P7\nWIDTH 37\nHEIGHT 23\nDEPTH 4\nMAXVAL 255\nENDHDR\n", 4},
        {"8-bit grey", "P5 37 23 255\n", 1},
        {"16-bit grey and alpha", "P7\nWIDTH 37\nHEIGHT 23\nDEPTH 2\nMAXVAL 65535\nENDHDR\n", 2},
        {"16-bit RGB", "P6 37 23 65535\n", 3},
    };
    const tessik::RegionX regions[] = {
        {{0, 0}, {37, 23}}, {{3, 17}, {5, 4}},  {{36, 22}, {1, 1}}, {{0, 5}, {37, 3}},
        {{10, 0}, {1, 23}}, {{1, 1}, {35, 21}}, {{0, 22}, {37, 1}},
    };
    for (const auto& file : files) {
        SCOPED_TRACE(file.why);
        const auto view = netpbm.open(fileOf(file.header, stored));
        const Bytes whole = readAll(*view);
        ASSERT_EQ(whole.size(), w * h * file.channels);
        for (const auto& region : regions)
            EXPECT_EQ(readRegion(*view, region), partOf(whole, w, file.channels, region));
        Bytes pixel(file.channels);
        view->read({36, 22}, pixel.data());
        EXPECT_EQ(pixel, partOf(whole, w, file.channels, {{36, 22}, {1, 1}}));
        EXPECT_THROW_EXACT(readRegion(*view, {{30, 0}, {8, 1}}), tessik::InvalidArgument,
                           "Required region out of image bounds");
        EXPECT_THROW_EXACT(view->read({0, 23}, pixel.data()), tessik::InvalidArgument,
                           "Required region out of image bounds");
        EXPECT_NO_THROW(view->readRegion({{5, 5}, {0, 3}}, nullptr));
    }
}

// A file cut inside its samples opens (its layout says it is incomplete); the rows it holds
// read as they are, and a read that needs a missing sample fails.
TEST(NetpbmExtractor, ReadsOfSamplesPastTheEndFail) {
    NetpbmPlugin netpbm;
    const struct {
        const char* why;
        std::string header;
        std::size_t present;  // sample bytes the file holds: two rows and a bit
        std::uint32_t pixelBytes;
    } files[] = {
        {"8-bit", "P5 3 4 255\n", 7, 1},
        {"16-bit, cut inside a sample", "P5 3 4 1000\n", 15, 2},
    };
    for (const auto& file : files) {
        SCOPED_TRACE(file.why);
        const Bytes samples(file.present, 1);
        const Bytes bytes = fileOf(file.header, samples);
        const auto view = netpbm.open(bytes, "PGM", withLayout());
        const tessik::FileLayout layout = layoutOf(*view);
        EXPECT_FALSE(layout.complete);
        EXPECT_EQ(layout.fileSize, bytes.size());
        EXPECT_EQ(layout.chunks.at(1).size, 3u * 4u * file.pixelBytes);
        EXPECT_EQ(readRegion(*view, {{0, 0}, {3, 2}}).size(), 6u);
        std::uint8_t pixel = 0;
        EXPECT_NO_THROW(view->read({0, 2}, &pixel));
        EXPECT_THROW_EXACT(view->read({1, 2}, &pixel), tessik::Error, "pixel data cut short");
        EXPECT_THROW_EXACT(readAll(*view), tessik::Error, "pixel data cut short");
        EXPECT_THROW_EXACT(readRegion(*view, {{2, 3}, {1, 1}}), tessik::Error,
                           "pixel data cut short");
    }
    // A file without any sample opens too; its first read fails.
    EXPECT_THROW_EXACT(readAll(*netpbm.open(fileOf("P6 2 2 255\n"))), tessik::Error,
                       "pixel data cut short");
}

// A header may declare the largest picture its numbers can say; opening costs nothing, the
// layout gives the declared size, and reads fail where the samples are missing.
TEST(NetpbmExtractor, AHeaderThatLiesAboutItsSizeCostsNothing) {
    NetpbmPlugin netpbm;
    const auto view =
        netpbm.open(fileOf("P7\nWIDTH 999999999\nHEIGHT 999999999\nDEPTH 4\nMAXVAL 65535\nENDHDR\n",
                           Bytes(16, 0xff)),
                    "PAM", withLayout());
    EXPECT_EQ(view->shape(), (tessik::VectorX{999999999, 999999999}));
    const tessik::FileLayout layout = layoutOf(*view);
    EXPECT_EQ(layout.chunks.at(1).size, 999999999ull * 999999999ull * 8);
    EXPECT_FALSE(layout.complete);
    EXPECT_EQ(layout.bitDepth, 16u);
    std::uint8_t pixel[4] = {};
    view->read({1, 0}, pixel);
    EXPECT_EQ(pixel[3], 255);
    EXPECT_THROW_EXACT(view->read({2, 0}, pixel), tessik::Error, "pixel data cut short");
    EXPECT_THROW_EXACT(view->read({999999998, 999999998}, pixel), tessik::Error,
                       "pixel data cut short");
}

TEST(NetpbmExtractor, SamplesAboveTheMaximumValueAreRefusedWhenRead) {
    NetpbmPlugin netpbm;
    const auto small = netpbm.open(fileOf("P5 2 1 3\n", {3, 4}), "PGM");
    std::uint8_t pixel = 0;
    small->read({0, 0}, &pixel);
    EXPECT_EQ(pixel, 255);
    EXPECT_THROW_EXACT(small->read({1, 0}, &pixel), tessik::Error,
                       "sample value 4 above the maximum value 3");
    const auto wide = netpbm.open(fileOf("P5 1 1 1000\n", {0x03, 0xe9}), "PGM");
    EXPECT_THROW_EXACT(readAll(*wide), tessik::Error,
                       "sample value 1001 above the maximum value 1000");
}

TEST(NetpbmExtractor, ReportsItsFileLayoutOnlyWhenAsked) {
    NetpbmPlugin netpbm;
    const std::string header = "P6\n# ten bits\n3 2\n1023\n";
    const Bytes file = fileOf(header, Bytes(3 * 2 * 3 * 2, 0));
    EXPECT_THROW(netpbm.open(file)->extension(tessik::kFileLayoutExtensionId), tessik::Error);
    velmar::OptionMap no;
    no.set(velmar::keys::kFileLayout, false);
    EXPECT_THROW(netpbm.open(file, "PPM", no)->extension(tessik::kFileLayoutExtensionId),
                 tessik::Error);
    const tessik::FileLayout layout = layoutOf(*netpbm.open(file, "PPM", withLayout()));
    EXPECT_EQ(layout.fileSize, file.size());
    ASSERT_EQ(layout.chunks.size(), 2u);
    EXPECT_EQ(layout.chunks[0].id, "header");
    EXPECT_EQ(layout.chunks[0].offset, 0u);
    EXPECT_EQ(layout.chunks[0].size, header.size());
    EXPECT_EQ(layout.chunks[1].id, "samples");
    EXPECT_EQ(layout.chunks[1].offset, header.size());
    EXPECT_EQ(layout.chunks[1].size, 36u);
    EXPECT_EQ(layout.coding, "raw");
    EXPECT_EQ(layout.bitDepth, 10u);
    EXPECT_TRUE(layout.complete);
    EXPECT_EQ(layout.frameCount(), 1u);
    const struct {
        const char* header;
        std::uint32_t bits;
    } depths[] = {
        {"P5 1 1 1\n", 1}, {"P5 1 1 255\n", 8}, {"P5 1 1 256\n", 9}, {"P5 1 1 65535\n", 16}};
    for (const auto& depth : depths) {
        EXPECT_EQ(
            layoutOf(*netpbm.open(fileOf(depth.header, {0, 0}), "PGM", withLayout())).bitDepth,
            depth.bits)
            << depth.header;
    }
}

// Netpbm files hold no metadata: a root without children, whatever is asked.
TEST(NetpbmExtractor, HasAMetadataRootWithoutChildren) {
    NetpbmPlugin netpbm;
    velmar::OptionMap payloads;
    payloads.set(velmar::keys::kMetadataPayloads, true);
    for (const auto& options : {velmar::OptionMap(), payloads}) {
        const auto metadata = netpbm.open(fileOf("P5 1 1 255\n", {0}), "PGM", options)->metadata();
        EXPECT_EQ(metadata->name(), "root");
        EXPECT_EQ(metadata->childCount(), 0u);
    }
}

// Opened from a path, a stream or random access, the view says where it comes from; a host
// that opens by first bytes and extension finds the plugin for every name a file may have.
TEST(NetpbmExtractor, OpensFromEverySourceKind) {
    NetpbmPlugin netpbm;
    TempDir dir;
    const Bytes file = fileOf("P6 2 1 255\n", {1, 2, 3, 4, 5, 6});
    writeBytes(dir.file("picture.pnm"), file);
    const struct {
        std::shared_ptr<tessik::ImageView> view;
        std::int32_t kind;
    } opened[] = {
        {netpbm.extractor().createExtractor(dir.file("picture.pnm"), "PPM", {}), 2},
        {netpbm.extractor().createExtractor(tessik::StreamAccessFactory::fromMemory(file), "PGM",
                                            {}),
         0},
        {netpbm.open(file, "PAM"), 0},
    };
    for (const auto& [view, kind] : opened) {
        const auto origin = view->viewOrigin();
        ASSERT_NE(origin, nullptr);
        EXPECT_EQ(origin->kind(), kind);
        EXPECT_EQ(origin->description(), "netpbm_plugin Extractor");
        EXPECT_EQ(readAll(*view), (Bytes{1, 2, 3, 4, 5, 6}));
    }
    EXPECT_THROW(netpbm.extractor().createExtractor(dir.file("missing.ppm"), "PPM", {}),
                 tessik::Error);

    velmar::PluginLoader host;
    host.load(pluginPath("velmar-PNM"));
    const Bytes grey = fileOf("P5 2 1 255\n", {7, 9});
    for (const char* name : {"grey.pgm", "grey.pnm", "grey.ppm", "grey.bin"}) {
        writeBytes(dir.file(name), grey);
        const auto view = velmar::openImage(host, velmar::ImageLocation(dir.file(name)));
        EXPECT_EQ(readAll(*view), (Bytes{7, 9})) << name;
    }
}

// Bytes addressed by offset, which records every read.
class RecordingSource final : public tessik::RandomAccess {
public:
    explicit RecordingSource(Bytes bytes) : m_bytes(std::move(bytes)) {}
    tessik::FlagSet<tessik::StreamAccessCapability> capabilities() const override {
        return tessik::StreamAccessCapability::READ;
    }
    void close() override {}
    void flush() override {}
    std::uint64_t size() override { return m_bytes.size(); }
    std::uint64_t readAt(std::uint64_t offset, std::uint64_t count, void* dst) override {
        reads.emplace_back(offset, count);
        const std::uint64_t n =
            offset >= m_bytes.size() ? 0 : std::min<std::uint64_t>(count, m_bytes.size() - offset);
        std::copy_n(m_bytes.begin() + static_cast<long>(offset), n,
                    static_cast<std::uint8_t*>(dst));
        return n;
    }
    std::uint64_t writeAt(std::uint64_t, std::uint64_t, const void*) override { return 0; }
    std::string description() const override { return "recording"; }

    std::vector<std::pair<std::uint64_t, std::uint64_t>> reads;  // offset, count

private:
    Bytes m_bytes;
};

// Opening reads the header's bytes alone; a region's rows are read from their place, whole
// rows in one read, never the whole file.
TEST(NetpbmExtractor, ReadsOnlyTheBytesARegionNeeds) {
    NetpbmPlugin netpbm;
    const std::string header = "P6 1000 400 255\n";
    const std::uint64_t rowBytes = 3000;
    const auto source =
        std::make_shared<RecordingSource>(fileOf(header, everyValue(rowBytes * 400)));
    const auto view = netpbm.extractor().createExtractor(source, "PPM", {});
    ASSERT_EQ(source->reads.size(), 1u);
    EXPECT_EQ(source->reads[0].first, 0u);
    EXPECT_LE(source->reads[0].second, 65536u);

    source->reads.clear();
    readRegion(*view, {{0, 300}, {1000, 2}});
    EXPECT_EQ(source->reads,
              (decltype(source->reads){{header.size() + 300 * rowBytes, 2 * rowBytes}}));

    source->reads.clear();
    readRegion(*view, {{10, 399}, {5, 1}});
    EXPECT_EQ(source->reads, (decltype(source->reads){{header.size() + 399 * rowBytes + 30, 15}}));
}

}  // namespace
