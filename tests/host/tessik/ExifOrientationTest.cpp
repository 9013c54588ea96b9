/*
 * Checks reading and rewriting the Exif orientation in TIFF blocks built by tiff(), in both byte
 * orders, both bare and behind the "Exif\0\0" header. Every value from 1 to 8 reads back.
 * Malformed or unsuitable blocks give no value, and withExifOrientation returns them unchanged. A
 * rewrite changes only the byte that holds the value, and writing the old value again restores the
 * block.
 */
#include "tessik/ExifOrientation.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// A TIFF structure in either byte order whose first IFD holds `entries` (tag, type, count,
// value) at offset 8, with an IFD pointer after them.
struct Entry {
    std::uint16_t tag, type;
    std::uint32_t count, value;
};

std::string tiff(bool bigEndian, const std::vector<Entry>& entries) {
    // The byte-order mark, which tells a reader how to read every later value in the block.
    std::string out = bigEndian ? std::string("MM\0*", 4) : std::string("II*\0", 4);
    const auto put = [&](std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            // Most significant byte first when big-endian: put(8, 4) writes 00 00 00 08, otherwise
            // 08 00 00 00.
            const int shift = 8 * (bigEndian ? bytes - 1 - i : i);
            out.push_back(static_cast<char>(value >> shift & 0xff));
        }
    };
    // The first IFD starts right behind these eight header bytes; each entry then takes 12 bytes.
    put(8, 4);
    put(static_cast<std::uint32_t>(entries.size()), 2);
    for (const auto& e : entries) {
        put(e.tag, 2);
        put(e.type, 2);
        put(e.count, 4);
        // A SHORT value lies in the first two bytes of the field.
        if (e.type == 3 && e.count == 1) {
            put(e.value, 2);
            put(0, 2);
        } else {
            put(e.value, 4);
        }
    }
    put(0, 4);
    return out;
}

const Entry kWidth = {256, 4, 1, 640};
const Entry kMake = {271, 2, 4, 0x41424300};

TEST(ExifOrientation, ReadsTheTagInEitherByteOrderAndBehindTheJpegHeader) {
    for (const bool bigEndian : {false, true}) {
        for (int orientation = 1; orientation <= 8; ++orientation) {
            const std::string block = tiff(
                bigEndian, {kWidth, kMake, {274, 3, 1, static_cast<std::uint32_t>(orientation)}});
            EXPECT_EQ(tessik::exifOrientation(block), orientation);
            EXPECT_EQ(tessik::exifOrientation(std::string("Exif\0\0", 6) + block), orientation);
        }
    }
}

TEST(ExifOrientation, FindsNothingWhereThereIsNoReadableOrientation) {
    const std::string good = tiff(true, {kWidth, {274, 3, 1, 6}});
    // good is 38 bytes: 8 of header, 2 of count, entries at 10 and 22, and a 4-byte pointer;
    // cutting it to 28 bytes ends inside the orientation entry, cutting it to 9 ends inside the
    // count.
    const struct {
        std::string block;
        const char* why;
    } cases[] = {
        {"", "empty"},
        {tiff(true, {kWidth, kMake}), "no orientation tag"},
        {tiff(true, {{274, 4, 1, 6}}), "a LONG, not a SHORT"},
        {tiff(true, {{274, 3, 2, 6}}), "two values"},
        {tiff(true, {{274, 3, 1, 0}}), "value 0"},
        {tiff(true, {{274, 3, 1, 9}}), "value 9"},
        {good.substr(0, good.size() - 10), "cut inside the entry"},
        {good.substr(0, 9), "cut inside the entry count"},
        {"XX*\0" + good.substr(4), "no byte order"},
        {std::string("MM\0*\xff\xff\xff\xff", 8), "an IFD past the end"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(tessik::exifOrientation(c.block), std::nullopt);
        // Setting orientation 1 on a block with no readable orientation must give the block back
        // byte for byte.
        EXPECT_EQ(tessik::withExifOrientation(c.block, 1), c.block);
    }
}

TEST(ExifOrientation, RewritesOnlyTheValue) {
    for (const bool bigEndian : {false, true}) {
        const std::string block = tiff(bigEndian, {kWidth, {274, 3, 1, 6}, kMake});
        const std::string header = std::string("Exif\0\0", 6);
        for (const std::string& original : {block, header + block}) {
            const std::string rewritten = tessik::withExifOrientation(original, 1);
            EXPECT_EQ(tessik::exifOrientation(rewritten), 1);
            ASSERT_EQ(rewritten.size(), original.size());
            std::size_t changed = 0;
            for (std::size_t i = 0; i < original.size(); ++i)
                changed += original[i] != rewritten[i] ? 1 : 0;
            EXPECT_EQ(changed, 1u);  // 6 to 1, in the one byte that holds it
            // Writing 6 back restores the original, so nothing but the value was touched.
            EXPECT_EQ(tessik::withExifOrientation(rewritten, 6), original);
        }
    }
}

}  // namespace
