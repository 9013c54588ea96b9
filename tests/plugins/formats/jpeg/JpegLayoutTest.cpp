// The layout the JPEG extractor reports under "file.layout": the marker segments in file
// order with their payloads' offsets and sizes, the coding and precision of the frame, and
// whether the file reaches its end marker.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ExpectThrow.h"
#include "JpegFixtures.h"
#include "PictureFixtures.h"
#include "tessik/Error.h"
#include "tessik/FileLayoutExtension.h"
#include "velmar/OptionKeys.h"

using namespace velmar::test;

namespace {

tessik::FileLayout layoutOf(const Bytes& file) {
    velmar::OptionMap options;
    options.set(velmar::keys::kFileLayout, true);
    const auto extension = std::dynamic_pointer_cast<tessik::FileLayoutExtension>(
        openJpeg(file, options)->extension(tessik::kFileLayoutExtensionId));
    if (!extension)
        throw std::runtime_error("no layout");
    return extension->layout();
}

std::vector<std::string> idsOf(const tessik::FileLayout& layout) {
    std::vector<std::string> ids;
    for (const auto& chunk : layout.chunks)
        ids.push_back(chunk.id);
    return ids;
}

TEST(JpegLayout, ListsTheSegmentsOfABaselineFileInOrder) {
    JpegSpec spec;
    spec.exif = exifWithOrientation(1);
    spec.xmp = xmpPacket();
    spec.icc = iccProfile();
    const Bytes file = encodeJpeg(spec);
    const tessik::FileLayout layout = layoutOf(file);
    EXPECT_EQ(idsOf(layout),
              (std::vector<std::string>{"SOI", "APP0", "APP1", "APP1", "APP2", "DQT", "DQT", "SOF0",
                                        "DHT", "DHT", "DHT", "DHT", "SOS", "EOI"}));
    EXPECT_EQ(layout.fileSize, file.size());
    EXPECT_TRUE(layout.complete);
    EXPECT_EQ(layout.coding, "baseline");
    EXPECT_EQ(layout.bitDepth, 8u);
    EXPECT_EQ(layout.frameCount(), 1u);
    // Each payload starts after its marker and length, and is as long as the length says.
    const auto segments = segmentsOf(file);
    ASSERT_EQ(segments.size(), layout.chunks.size());
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const Segment& s = segments[i];
        const bool alone = s.marker == 0xD8 || s.marker == 0xD9;
        EXPECT_EQ(layout.chunks[i].offset, s.offset + (alone ? 2 : 4)) << i;
        const std::size_t length =
            alone ? 0 : (std::size_t{file[s.offset + 2]} << 8 | file[s.offset + 3]) - 2;
        EXPECT_EQ(layout.chunks[i].size, length) << i;
    }
    EXPECT_EQ(layout.chunks[2].size, 6 + spec.exif.size());
}

struct CodingCase {
    const char* name;
    bool progressive, arithmetic;
    const char* coding;
    const char* frame;
};

void PrintTo(const CodingCase& c, std::ostream* out) {
    *out << c.name;
}

class JpegLayoutCoding : public ::testing::TestWithParam<CodingCase> {};

// The coding is the frame's; every scan of a progressive file is listed, and the restart
// markers inside the entropy-coded data are not segments.
TEST_P(JpegLayoutCoding, NamesTheFramesCodingAndListsEveryScan) {
    const CodingCase& c = GetParam();
    JpegSpec spec;
    spec.progressive = c.progressive;
    spec.arithmetic = c.arithmetic;
    spec.restartInterval = 1;
    const Bytes file = encodeJpeg(spec);
    const tessik::FileLayout layout = layoutOf(file);
    EXPECT_EQ(layout.coding, c.coding);
    const auto ids = idsOf(layout);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), std::string(c.frame)), 1);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), "SOS"), scanCount(file));
    EXPECT_EQ(std::count(ids.begin(), ids.end(), "DRI"), 1);
    for (const auto& id : ids)
        EXPECT_NE(id.rfind("RST", 0), 0u) << id;
    EXPECT_EQ(ids.back(), "EOI");
    EXPECT_TRUE(layout.complete);
}

INSTANTIATE_TEST_SUITE_P(
    Codings, JpegLayoutCoding,
    ::testing::Values(CodingCase{"Baseline", false, false, "baseline", "SOF0"},
                      CodingCase{"Progressive", true, false, "progressive", "SOF2"},
                      CodingCase{"Arithmetic", false, true, "arithmetic", "SOF9"},
                      CodingCase{"ProgressiveArithmetic", true, true, "progressive arithmetic",
                                 "SOF10"}),
    [](const auto& test) { return std::string(test.param.name); });

// A file that ends before its end marker is incomplete: cut in the scan data, or inside a
// segment (whose size stays the declared one, past the end).
TEST(JpegLayout, AFileCutShortIsIncomplete) {
    JpegSpec spec;
    spec.progressive = true;
    const Bytes file = encodeJpeg(spec);
    const tessik::FileLayout withoutEnd = layoutOf(Bytes(file.begin(), file.end() - 2));
    EXPECT_FALSE(withoutEnd.complete);
    EXPECT_EQ(idsOf(withoutEnd).back(), "SOS");

    const auto segments = segmentsOf(file);
    const Segment& lastTables = segments[segments.size() - 3];  // a DHT between two scans
    ASSERT_EQ(lastTables.marker, 0xC4);
    const Bytes cut(file.begin(), file.begin() + static_cast<long>(lastTables.offset + 6));
    const tessik::FileLayout inside = layoutOf(cut);
    EXPECT_FALSE(inside.complete);
    EXPECT_EQ(inside.chunks.back().id, "DHT");
    EXPECT_GT(inside.chunks.back().offset + inside.chunks.back().size, cut.size());
}

// Regression (found by fuzzing): a segment whose length is below 2 ended the walk as if the
// file were cut, though libjpeg reads on after its length field and decodes the whole file.
TEST(JpegLayout, ASegmentLengthBelowTwoEndsAfterItsLengthFieldAsLibjpegReadsIt) {
    const Bytes file = encodeJpeg(JpegSpec{});
    Bytes edited(file.begin(), file.begin() + 2);
    edited.insert(edited.end(), {0xFF, 0xE5, 0x00, 0x01});
    edited.insert(edited.end(), file.begin() + 2, file.end());
    EXPECT_EQ(pixelsOf(*openJpeg(edited)), libjpegPixels(file));
    const tessik::FileLayout layout = layoutOf(edited);
    EXPECT_TRUE(layout.complete);
    ASSERT_GE(layout.chunks.size(), 2u);
    EXPECT_EQ(layout.chunks[1].id, "APP5");
    EXPECT_EQ(layout.chunks[1].offset, 6u);
    EXPECT_EQ(layout.chunks[1].size, 0u);
    EXPECT_EQ(layout.chunks.size(), segmentsOf(file).size() + 1);
}

// What follows the end marker is not the picture's.
TEST(JpegLayout, StopsAtTheEndMarker) {
    Bytes file = encodeJpeg(JpegSpec{});
    const std::size_t size = file.size();
    file.insert(file.end(), {0xFF, 0xD8, 0xFF, 0xFE, 0x00, 0x04, 'h', 'i'});
    const tessik::FileLayout layout = layoutOf(file);
    EXPECT_EQ(layout.chunks.back().id, "EOI");
    EXPECT_EQ(layout.chunks.back().offset, size);
    EXPECT_TRUE(layout.complete);
}

// A file of more segments than any decodable file holds is refused, instead of a list that
// grows with it.
TEST(JpegLayout, RefusesMoreSegmentsThanItLists) {
    const Bytes file = encodeJpeg(JpegSpec{});
    Bytes flooded(file.begin(), file.begin() + 2);
    for (int i = 0; i < 65536; ++i)
        flooded.insert(flooded.end(), {0xFF, 0xFE, 0x00, 0x02});
    flooded.insert(flooded.end(), file.begin() + 2, file.end());
    EXPECT_NO_THROW(openJpeg(flooded));
    EXPECT_THROW_EXACT(layoutOf(flooded), tessik::Error,
                       "JPEG file has more than 65536 marker segments");
}

}  // namespace
