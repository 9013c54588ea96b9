// The row-by-row extractor: regions read in any order hold what the whole picture holds, a
// decoder is reused for reads that go down and made again for reads that go back up, and a
// decoder that failed is not used again.
#include "RowStreamExtractor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "ExpectThrow.h"
#include "tessik/Error.h"

namespace {

constexpr std::uint64_t kWidth = 7, kHeight = 11;
constexpr std::uint32_t kChannels = 3;

std::uint8_t sample(std::uint64_t x, std::uint64_t y, std::uint32_t c) {
    return static_cast<std::uint8_t>(x * 31 + y * 7 + c);
}

// Rows of the test picture, from the top; it fails at row `failAt` when that is set.
class PatternRows final : public velmar::common::RowDecoder {
public:
    explicit PatternRows(std::uint64_t failAt) : m_failAt(failAt) {}
    void readRows(std::uint64_t count, std::uint8_t* dst) override {
        count = std::min(count, kHeight - m_row);
        for (std::uint64_t r = 0; r < count; ++r, ++m_row) {
            if (m_row == m_failAt)
                throw tessik::Error("row cannot be decoded");
            for (std::uint64_t x = 0; x < kWidth; ++x)
                for (std::uint32_t c = 0; c < kChannels; ++c)
                    *dst++ = sample(x, m_row, c);
        }
    }
    std::uint64_t rowsRead() const override { return m_row; }

private:
    std::uint64_t m_failAt;
    std::uint64_t m_row = 0;
};

class PatternExtractor final : public velmar::common::RowStreamExtractor {
public:
    explicit PatternExtractor(std::uint64_t failAt = UINT64_MAX) {
        m_shape = {kWidth, kHeight};
        m_dataType = tessik::DataType(tessik::DataTypeId::UINT8X3);
        m_capabilities = tessik::ImageCapability::READ;
        setDecoder(
            [this, failAt] {
                ++opened;
                return std::make_unique<PatternRows>(failAt);
            },
            nullptr);
    }
    int opened = 0;
};

std::vector<std::uint8_t> expected(const tessik::RegionX& region) {
    std::vector<std::uint8_t> out;
    for (std::uint64_t y = region.origin()[1]; y < region.origin()[1] + region.size()[1]; ++y)
        for (std::uint64_t x = region.origin()[0]; x < region.origin()[0] + region.size()[0]; ++x)
            for (std::uint32_t c = 0; c < kChannels; ++c)
                out.push_back(sample(x, y, c));
    return out;
}

std::vector<std::uint8_t> read(tessik::ImageView& image, const tessik::RegionX& region) {
    std::vector<std::uint8_t> out(region.elementCount() * kChannels);
    image.readRegion(region, out.data());
    return out;
}

TEST(RowStreamExtractor, RegionsReadInAnyOrderHoldWhatTheWholePictureHolds) {
    PatternExtractor image;
    // Strips from the top as a writer reads them: one decoder for all of them.
    for (std::uint64_t y = 0; y < kHeight; y += 4) {
        const tessik::RegionX strip({0, y}, {kWidth, std::min<std::uint64_t>(4, kHeight - y)});
        EXPECT_EQ(read(image, strip), expected(strip));
    }
    EXPECT_EQ(image.opened, 1);
    // Then back up, cut columns, single pixels, the whole.
    const tessik::RegionX regions[] = {
        tessik::RegionX({2, 3}, {3, 4}), tessik::RegionX({0, 0}, {1, 1}),
        tessik::RegionX({6, 10}, {1, 1}), tessik::RegionX({1, 5}, {6, 1}),
        tessik::RegionX({0, 0}, {kWidth, kHeight})};
    for (const auto& region : regions)
        EXPECT_EQ(read(image, region), expected(region));
    std::uint8_t pixel[kChannels];
    image.read({4, 9}, pixel);
    EXPECT_EQ(std::vector<std::uint8_t>(pixel, pixel + kChannels),
              expected(tessik::RegionX({4, 9}, {1, 1})));
    // Made again for each read that starts above the rows decoded so far: all but the one at
    // row 10, which went on from row 1.
    EXPECT_EQ(image.opened, 6);
}

TEST(RowStreamExtractor, ADecoderThatFailedIsNotUsedAgain) {
    PatternExtractor image(5);
    EXPECT_THROW_EXACT(read(image, tessik::RegionX({0, 0}, {kWidth, kHeight})), tessik::Error,
                       "row cannot be decoded");
    // The rows above the bad one still read, from a new decoder.
    const tessik::RegionX top({0, 0}, {kWidth, 5});
    EXPECT_EQ(read(image, top), expected(top));
    EXPECT_EQ(image.opened, 2);
}

TEST(RowStreamExtractor, RefusesRegionsOutsideThePictureAndReadsEmptyOnesAsNothing) {
    PatternExtractor image;
    std::vector<std::uint8_t> out(kWidth * kHeight * kChannels);
    EXPECT_THROW_EXACT(image.readRegion(tessik::RegionX({0, 1}, {kWidth, kHeight}), out.data()),
                       tessik::InvalidArgument, "Required region out of image bounds");
    image.readRegion(tessik::RegionX({3, 3}, {0, 0}), out.data());
    EXPECT_EQ(image.opened, 0);
}

}  // namespace
