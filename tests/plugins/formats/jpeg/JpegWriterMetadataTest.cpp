// The metadata blocks the JPEG writer puts in its files, read back by libjpeg itself: the ICC
// profile across APP2 segments, EXIF and XMP in APP1 segments behind their headers, only the
// blocks "metadata.write" chooses, and blocks too large for their segments left out and said
// so.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "ExpectThrow.h"
#include "JpegFixtures.h"
#include "PictureFixtures.h"
#include "tessik/MemoryStreamAccess.h"
#include "tessik/MetadataPayloads.h"
#include "velmar/OptionKeys.h"

using namespace velmar::test;

namespace {

// What libjpeg finds in a file's markers: the ICC profile it reassembles, and the payload of
// every APP1 segment in order.
struct Markers {
    std::optional<std::string> icc;
    std::vector<std::string> app1;
    int app2Count = 0;
};

Markers markersOf(const Bytes& file) {
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, file.data(), static_cast<unsigned long>(file.size()));
    jpeg_save_markers(&info, JPEG_APP0 + 1, 0xFFFF);
    jpeg_save_markers(&info, JPEG_APP0 + 2, 0xFFFF);
    jpeg_read_header(&info, TRUE);
    Markers markers;
    JOCTET* icc = nullptr;
    unsigned int length = 0;
    if (jpeg_read_icc_profile(&info, &icc, &length))
        markers.icc = std::string(reinterpret_cast<const char*>(icc), length);
    std::free(icc);
    for (auto* marker = info.marker_list; marker != nullptr; marker = marker->next) {
        if (marker->marker == JPEG_APP0 + 1)
            markers.app1.emplace_back(reinterpret_cast<const char*>(marker->data),
                                      marker->data_length);
        markers.app2Count += marker->marker == JPEG_APP0 + 2;
    }
    jpeg_destroy_decompress(&info);
    return markers;
}

const std::string kExifHeader("Exif\0\0", 6);
const std::string kXmpHeader("http://ns.adobe.com/xap/1.0/\0", 29);

std::string profileOf(std::size_t size) {
    std::string profile = iccProfile();
    profile.resize(size);
    for (std::size_t i = 352; i < size; ++i)
        profile[i] = static_cast<char>(i * 13 + i / 97);
    return profile;
}

Bytes encodeWithMetadata(const tessik::MetadataPayloads& blocks, const std::string& choice,
                         std::vector<std::string>* notices = nullptr) {
    Bytes pixels = samplePattern(24, 16, 3);
    const auto view = viewOf(pixels, 24, 16, 3);
    view->setMetadata(blocks.toTree());
    velmar::OptionMap options;
    if (!choice.empty())
        options.set(velmar::keys::kMetadataWrite, choice);
    const auto stream = std::make_shared<tessik::MemoryStreamAccess>();
    const auto writer = jpegPlugin().writer->createWriter(view, stream, "JPEG", options);
    writer->write();
    if (notices)
        *notices = writer->notices();
    return stream->bytes();
}

TEST(JpegWriterMetadata, WritesEachBlockWhereLibjpegFindsIt) {
    tessik::MetadataPayloads blocks;
    blocks.icc = profileOf(140000);
    blocks.exif = exifWithOrientation(6);
    blocks.xmp = xmpPacket();
    std::vector<std::string> notices;
    const Markers markers = markersOf(encodeWithMetadata(blocks, "all", &notices));
    EXPECT_EQ(markers.icc, blocks.icc);
    EXPECT_EQ(markers.app2Count, 3);
    EXPECT_EQ(markers.app1,
              (std::vector<std::string>{kExifHeader + *blocks.exif, kXmpHeader + *blocks.xmp}));
    EXPECT_TRUE(notices.empty());
}

// EXIF that a tree carries with the JPEG header in front gets one header, not two.
TEST(JpegWriterMetadata, ExifGivenWithItsJpegHeaderIsWrittenOnce) {
    tessik::MetadataPayloads blocks;
    blocks.exif = kExifHeader + exifWithOrientation(3);
    EXPECT_EQ(markersOf(encodeWithMetadata(blocks, "exif")).app1,
              std::vector<std::string>{kExifHeader + exifWithOrientation(3)});
}

TEST(JpegWriterMetadata, WritesOnlyTheChosenBlocks) {
    tessik::MetadataPayloads blocks;
    blocks.icc = iccProfile();
    blocks.exif = exifWithOrientation(6);
    blocks.xmp = xmpPacket();
    const Markers chosen = markersOf(encodeWithMetadata(blocks, "icc, xmp"));
    EXPECT_EQ(chosen.icc, blocks.icc);
    EXPECT_EQ(chosen.app1, std::vector<std::string>{kXmpHeader + *blocks.xmp});
    for (const std::string& choice : {std::string(), std::string("none")}) {
        const Markers none = markersOf(encodeWithMetadata(blocks, choice));
        EXPECT_FALSE(none.icc) << choice;
        EXPECT_TRUE(none.app1.empty()) << choice;
    }
}

// One APP1 segment holds an XMP packet of 65502 bytes at most, an EXIF block of 65527; a
// larger block is left out with a notice, the rest of the file written.
TEST(JpegWriterMetadata, BlocksLargerThanTheirSegmentAreLeftOutAndSaidSo) {
    struct Case {
        std::size_t exif, xmp;
        std::vector<std::string> notices;
    };
    const Case cases[] = {
        {65527, 65502, {}},
        {65528, 100, {"EXIF left out: larger than one JPEG segment holds (65527 bytes)"}},
        {100, 65503, {"XMP left out: larger than one JPEG segment holds (65502 bytes)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.exif << " " << c.xmp);
        tessik::MetadataPayloads blocks;
        blocks.exif = std::string(c.exif, 'e');
        blocks.xmp = std::string(c.xmp, 'x');
        std::vector<std::string> notices;
        const Bytes file = encodeWithMetadata(blocks, "all", &notices);
        EXPECT_EQ(notices, c.notices);
        std::vector<std::string> expected;
        if (c.exif <= 65527)
            expected.push_back(kExifHeader + *blocks.exif);
        if (c.xmp <= 65502)
            expected.push_back(kXmpHeader + *blocks.xmp);
        EXPECT_EQ(markersOf(file).app1, expected);
        EXPECT_EQ(libjpegPixels(file).size(), 24u * 16u * 3u);
    }
}

// What the extractor reads out of a file, the writer puts back in.
TEST(JpegWriterMetadata, CarriesTheBlocksOfAJpegFileThroughTheExtractor) {
    JpegSpec spec;
    spec.icc = profileOf(70000);
    spec.exif = exifWithOrientation(8);
    spec.xmp = xmpPacket();
    velmar::OptionMap payloads;
    payloads.set(velmar::keys::kMetadataPayloads, true);
    const auto image = openJpeg(encodeJpeg(spec), payloads);
    velmar::OptionMap all;
    all.set(velmar::keys::kMetadataWrite, "all");
    const auto stream = std::make_shared<tessik::MemoryStreamAccess>();
    jpegPlugin().writer->createWriter(image, stream, "JPEG", all)->write();
    const Markers markers = markersOf(stream->bytes());
    EXPECT_EQ(markers.icc, spec.icc);
    EXPECT_EQ(markers.app1,
              (std::vector<std::string>{kExifHeader + spec.exif, kXmpHeader + spec.xmp}));
}

}  // namespace
