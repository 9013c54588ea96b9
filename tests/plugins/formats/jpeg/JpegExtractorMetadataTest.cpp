// The metadata blocks the JPEG extractor finds in the markers before the first scan: which
// nodes, in which order, with their bytes only when asked; an ICC profile split across APP2
// segments; all known at opening, before any pixel is decoded.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "JpegFixtures.h"
#include "PictureFixtures.h"
#include "tessik/Error.h"
#include "tessik/MetadataPayloads.h"
#include "velmar/OptionKeys.h"

using namespace velmar::test;

namespace {

velmar::OptionMap withPayloads() {
    velmar::OptionMap options;
    options.set(velmar::keys::kMetadataPayloads, true);
    return options;
}

std::vector<std::string> nodeNames(const tessik::ImageView& image) {
    std::vector<std::string> names;
    for (const auto& node : image.metadata()->children())
        names.push_back(node->name());
    return names;
}

// An ICC profile of `size` bytes: a profile's header, then bytes that vary.
std::string largeProfile(std::size_t size) {
    std::string profile = iccProfile();
    profile.resize(size);
    for (std::size_t i = 352; i < size; ++i)
        profile[i] = static_cast<char>(i * 7 + i / 251);
    return profile;
}

struct MetadataCase {
    const char* name;
    bool icc, exif, xmp;
};

void PrintTo(const MetadataCase& c, std::ostream* out) {
    *out << c.name;
}

class JpegMetadata : public ::testing::TestWithParam<MetadataCase> {};

// The nodes name the blocks the file has, in the order ICCP, EXIF, XMP; without
// "metadata.payloads" they carry no value, with it their bytes (EXIF without its header).
TEST_P(JpegMetadata, NodesNameTheBlocksAndCarryBytesOnlyWhenAsked) {
    const MetadataCase& c = GetParam();
    JpegSpec spec;
    if (c.icc)
        spec.icc = iccProfile();
    if (c.exif)
        spec.exif = exifWithOrientation(6);
    if (c.xmp)
        spec.xmp = xmpPacket();
    const Bytes file = encodeJpeg(spec);
    std::vector<std::string> expected;
    if (c.icc)
        expected.push_back("ICCP");
    if (c.exif)
        expected.push_back("EXIF");
    if (c.xmp)
        expected.push_back("XMP");

    const auto plain = openJpeg(file);
    EXPECT_EQ(plain->metadata()->name(), "root");
    EXPECT_EQ(nodeNames(*plain), expected);
    for (const auto& node : plain->metadata()->children())
        EXPECT_EQ(node->value(), nullptr) << node->name();

    const auto withBytes = openJpeg(file, withPayloads());
    EXPECT_EQ(nodeNames(*withBytes), expected);
    const auto blocks = tessik::MetadataPayloads::of(withBytes->metadata().get());
    EXPECT_EQ(blocks.icc, c.icc ? std::optional<std::string>(spec.icc) : std::nullopt);
    EXPECT_EQ(blocks.exif, c.exif ? std::optional<std::string>(spec.exif) : std::nullopt);
    EXPECT_EQ(blocks.xmp, c.xmp ? std::optional<std::string>(spec.xmp) : std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Blocks, JpegMetadata,
                         ::testing::Values(MetadataCase{"None", false, false, false},
                                           MetadataCase{"All", true, true, true},
                                           MetadataCase{"IccOnly", true, false, false},
                                           MetadataCase{"ExifOnly", false, true, false},
                                           MetadataCase{"XmpOnly", false, false, true},
                                           MetadataCase{"ExifAndXmp", false, true, true}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(JpegIccProfile, SplitAcrossSeveralApp2SegmentsIsReassembled) {
    JpegSpec spec;
    spec.icc = largeProfile(150000);
    const Bytes file = encodeJpeg(spec);
    const auto segments = segmentsOf(file);
    ASSERT_EQ(std::count_if(segments.begin(), segments.end(),
                            [](const Segment& s) { return s.marker == JPEG_APP0 + 2; }),
              3);
    const auto blocks =
        tessik::MetadataPayloads::of(openJpeg(file, withPayloads())->metadata().get());
    EXPECT_EQ(blocks.icc, spec.icc);
}

// The segments carry their sequence numbers: stored in another order, they still make the
// profile.
TEST(JpegIccProfile, SegmentsOutOfOrderAreReassembledByTheirNumbers) {
    JpegSpec spec;
    spec.icc = largeProfile(140000);
    const Bytes file = encodeJpeg(spec);
    std::vector<Segment> icc;
    for (const Segment& s : segmentsOf(file)) {
        if (s.marker == JPEG_APP0 + 2)
            icc.push_back(s);
    }
    ASSERT_EQ(icc.size(), 3u);
    Bytes swapped(file.begin(), file.begin() + static_cast<long>(icc[0].offset));
    for (const std::size_t i : {2u, 0u, 1u}) {
        swapped.insert(swapped.end(), file.begin() + static_cast<long>(icc[i].offset),
                       file.begin() + static_cast<long>(icc[i].end));
    }
    swapped.insert(swapped.end(), file.begin() + static_cast<long>(icc[2].end), file.end());
    const auto blocks =
        tessik::MetadataPayloads::of(openJpeg(swapped, withPayloads())->metadata().get());
    EXPECT_EQ(blocks.icc, spec.icc);
}

// Opening reads the header only: a file whose scan data is cut off opens with its metadata,
// and fails only when its pixels are read.
TEST(JpegMetadataAtOpening, IsKnownBeforeAnyPixelIsDecoded) {
    JpegSpec spec;
    spec.height = 64;
    spec.exif = exifWithOrientation(3);
    spec.xmp = xmpPacket();
    const Bytes file = encodeJpeg(spec);
    std::size_t scanStart = 0;
    for (const Segment& s : segmentsOf(file)) {
        if (s.marker == 0xDA)
            scanStart = s.offset + 2 + (std::size_t{file[s.offset + 2]} << 8 | file[s.offset + 3]);
    }
    const auto image =
        openJpeg(Bytes(file.begin(), file.begin() + static_cast<long>(scanStart)), withPayloads());
    const auto blocks = tessik::MetadataPayloads::of(image->metadata().get());
    EXPECT_EQ(blocks.exif, spec.exif);
    EXPECT_EQ(blocks.xmp, spec.xmp);
    EXPECT_THROW(pixelsOf(*image), tessik::Error);
}

// An APP1 segment that only starts like a block (another namespace, no NUL after it) is not
// that block.
TEST(JpegMetadataSignatures, OnlyTheExactHeadersCount) {
    Bytes file = encodeJpeg(JpegSpec{});
    const auto app1 = [](const std::string& payload) {
        Bytes segment = {0xFF, 0xE1, static_cast<std::uint8_t>((payload.size() + 2) >> 8),
                         static_cast<std::uint8_t>(payload.size() + 2)};
        segment.insert(segment.end(), payload.begin(), payload.end());
        return segment;
    };
    Bytes edited(file.begin(), file.begin() + 2);
    for (const std::string& payload :
         {std::string("Exif\0x", 6) + "MM", std::string("http://ns.adobe.com/xmp/extension/\0", 35),
          std::string("http://ns.adobe.com/xap/1.0/")}) {
        const Bytes segment = app1(payload);
        edited.insert(edited.end(), segment.begin(), segment.end());
    }
    edited.insert(edited.end(), file.begin() + 2, file.end());
    EXPECT_TRUE(openJpeg(edited, withPayloads())->metadata()->children().empty());
}

}  // namespace
