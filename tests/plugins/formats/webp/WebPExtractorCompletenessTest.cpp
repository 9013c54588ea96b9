// "webp.require_complete": a read of a stream that ends early fails and says how many rows of
// the region it had; without the option such a read returns as it always did.
#include <fmt/format.h>
#include <regex>

#include "ExpectThrow.h"
#include "WebPFixtures.h"
#include "WebPTestSupport.h"
#include "tessik/Error.h"
#include "tessik/StreamAccessFactory.h"

using namespace velmar::test;

namespace {

// The shape of every made file in the tests below; row counts in error messages are checked
// against kHeight.
constexpr int kWidth = 64;
constexpr int kHeight = 200;

// An option map holding only the completeness key, so each test can set it to true or false and
// compare against an empty map.
velmar::OptionMap requireComplete(bool value) {
    velmar::OptionMap options;
    options.set("webp.require_complete", value);
    return options;
}

// The three ways a host opens an image, over the same bytes.
enum class Source { Path, Stream, RandomAccess };

// Each Path open rewrites dir's image.webp with `bytes`, so the view opens whatever was written
// last; Stream and RandomAccess read the same bytes from memory.
std::shared_ptr<tessik::ImageView> openAs(Source source, const WebPPlugin& webp, const Bytes& bytes,
                                          const velmar::OptionMap& options, const TempDir& dir) {
    switch (source) {
        case Source::Path:
            writeBytes(dir.file("image.webp"), bytes);
            return webp.extractor().createExtractor(dir.file("image.webp"), "WEBP", options);
        case Source::Stream:
            return webp.extractor().createExtractor(tessik::StreamAccessFactory::fromMemory(bytes),
                                                    "WEBP", options);
        case Source::RandomAccess:
            return webp.extractor().createExtractor(tessik::RandomAccessFactory::fromMemory(bytes),
                                                    "WEBP", options);
    }
    // Reached only for a value outside the three enumerators.
    return nullptr;
}

// The rows reported by "Image data ends early: {decoded} of {wanted} rows"; -1 for another text.
std::pair<long, long> reportedRows(const std::string& message) {
    std::smatch match;
    // regex_match must match the whole message, so any extra text gives {-1, -1}; for example,
    // "Image data ends early: 37 of 200 rows" gives {37, 200}.
    static const std::regex pattern("Image data ends early: ([0-9]+) of ([0-9]+) rows");
    if (!std::regex_match(message, match, pattern))
        return {-1, -1};
    return {std::stol(match[1]), std::stol(match[2])};
}

// A label for the trace, plus the encoder settings the file is made with.
struct Coding {
    const char* name;
    EncodeSettings settings;
};
// Empty settings mean EncodeSettings' defaults; the other two entries turn lossless off, and the
// last also adds alpha.
const Coding kCodings[] = {
    {"lossless", {}},
    {"lossy", {.lossless = false}},
    {"lossy with alpha", {.lossless = false, .alpha = true}},
};

TEST(WebPRequireComplete, WholeFilesReadAsWithoutTheOption) {
    WebPPlugin webp;
    TempDir dir;
    for (const auto& coding : kCodings) {
        const Bytes file = makeWebP(kWidth, kHeight, coding.settings);
        for (Source source : {Source::Path, Source::Stream, Source::RandomAccess}) {
            // The source prints as its enumerator index: 0 Path, 1 Stream, 2 RandomAccess.
            SCOPED_TRACE(fmt::format("{}, source {}", coding.name, static_cast<int>(source)));
            const auto plain = openAs(source, webp, file, {}, dir);
            const auto strict = openAs(source, webp, file, requireComplete(true), dir);
            EXPECT_EQ(readAll(*strict), readAll(*plain));
            // Odd origin and odd width, 21 x 150 from (3, 5); it ends at row 155, inside the 200
            // rows.
            const tessik::RegionX odd({3, 5}, {21, 150});
            // One element per pixel of the region, times the bytes per pixel of the view's data
            // type.
            std::vector<std::uint8_t> a(odd.elementCount() * plain->dataType().byteCount());
            std::vector<std::uint8_t> b(a.size());
            plain->readRegion(odd, a.data());
            strict->readRegion(odd, b.data());
            EXPECT_EQ(a, b);
            // A single-pixel read at the bottom-right corner must not throw on a whole file; b
            // holds 21 * 150 pixels, so one pixel fits.
            strict->read({kWidth - 1, kHeight - 1}, b.data());
        }
    }
}

TEST(WebPRequireComplete, AFileCutShortFailsWithTheRowsItHadAndTheyAreRight) {
    WebPPlugin webp;
    TempDir dir;
    for (const auto& coding : kCodings) {
        const Bytes file = makeWebP(kWidth, kHeight, coding.settings);
        const auto full = readAll(*openAs(Source::Stream, webp, file, {}, dir));
        // Keeps the first two fifths of the bytes; for example, a 10000-byte file is cut to 4000
        // bytes.
        const Bytes cut = truncated(file, file.size() * 2 / 5);
        for (Source source : {Source::Path, Source::Stream, Source::RandomAccess}) {
            SCOPED_TRACE(fmt::format("{}, source {}", coding.name, static_cast<int>(source)));
            const auto view = openAs(source, webp, cut, requireComplete(true), dir);
            const std::size_t rowBytes = kWidth * view->dataType().byteCount();
            // Filled with 0xAB so that bytes the failed read leaves unwritten stay visible; only
            // the prefix of rows it reports as decoded is compared.
            std::vector<std::uint8_t> out(full.size(), 0xAB);
            try {
                view->readRegion(tessik::RegionX::createFullRegion(view->shape()), out.data());
                ADD_FAILURE() << "a read of a file cut short returned normally";
            } catch (const tessik::Error& error) {
                // If the text is not the expected pattern, both values are -1, so the ASSERT below
                // fails and prints the message.
                const auto [decoded, wanted] = reportedRows(error.what());
                ASSERT_EQ(wanted, kHeight) << error.what();
                EXPECT_LT(decoded, kHeight);
                // The rows it counts are decoded, and decoded right.
                EXPECT_TRUE(
                    std::equal(out.begin(), out.begin() + decoded * long(rowBytes), full.begin()));
            }
        }
    }
}

TEST(WebPRequireComplete, AbsentOrFalseKeepsTheReadOfACutFileReturningNormally) {
    WebPPlugin webp;
    TempDir dir;
    // Made with default settings and cut to its first 3000 bytes.
    const Bytes cut = truncated(makeWebP(kWidth, kHeight), 3000);
    for (const auto& options : {velmar::OptionMap(), requireComplete(false)}) {
        for (Source source : {Source::Path, Source::Stream, Source::RandomAccess}) {
            const auto view = openAs(source, webp, cut, options, dir);
            EXPECT_NO_THROW(readAll(*view));
            // Four bytes holds one pixel of either a three- or four-byte data type.
            std::vector<std::uint8_t> pixel(4);
            EXPECT_NO_THROW(view->read({5, kHeight - 1}, pixel.data()));
        }
    }
}

// The view reads from the first half of the file. The same region should read in full when it lies
// above the last row a whole-image read reaches, and fail with a count of the region's own rows
// when it reaches below that row.
TEST(WebPRequireComplete, CountsRowsOfTheRequestedRegionOnBothPaths) {
    WebPPlugin webp;
    TempDir dir;
    const Bytes file = makeWebP(kWidth, kHeight);
    const auto whole = openAs(Source::Stream, webp, file, {}, dir);
    const auto view =
        openAs(Source::Stream, webp, truncated(file, file.size() / 2), requireComplete(true), dir);
    // How far a whole-image read gets: a region above that line reads in full.
    long reached = 0;
    try {
        readAll(*view);
    } catch (const tessik::Error& error) {
        // If the whole read does not throw, reached stays 0 and the first ASSERT below fails.
        reached = reportedRows(error.what()).first;
    }
    // The four-row margins keep the cases meaningful: origins up to row 3 still start above the
    // break, and the bottom regions from kHeight - 4 lie wholly below it.
    ASSERT_GT(reached, 4);
    ASSERT_LT(reached, kHeight - 4);
    // VectorX takes unsigned sizes, while reached is a long.
    const auto rows = [](long n) { return static_cast<std::uint64_t>(n); };
    const struct {
        tessik::RegionX region;
        bool reads;
    } cases[] = {
        {tessik::RegionX({0, 0}, {kWidth, rows(reached)}), true},
        {tessik::RegionX({1, 1}, {9, rows(reached - 2)}), true},
        {tessik::RegionX({2, 2}, {8, rows(kHeight - 2)}), false},  // even origin: direct
        {tessik::RegionX({3, 3}, {8, rows(kHeight - 3)}), false},  // odd origin: intermediate
        {tessik::RegionX({4, 1}, {8, rows(kHeight - 1)}), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(fmt::format("origin {},{} size {}x{}", c.region.origin()[0],
                                 c.region.origin()[1], c.region.size()[0], c.region.size()[1]));
        const std::size_t rowBytes = c.region.size()[0] * view->dataType().byteCount();
        std::vector<std::uint8_t> expected(rowBytes * c.region.size()[1]);
        // The reference comes from the complete file opened without the option.
        whole->readRegion(c.region, expected.data());
        std::vector<std::uint8_t> out(expected.size());
        if (c.reads) {
            EXPECT_NO_THROW(view->readRegion(c.region, out.data()));
            EXPECT_EQ(out, expected);
            continue;
        }
        try {
            view->readRegion(c.region, out.data());
            ADD_FAILURE() << "no exception";
        } catch (const tessik::Error& error) {
            const auto [decoded, wanted] = reportedRows(error.what());
            EXPECT_EQ(wanted, static_cast<long>(c.region.size()[1])) << error.what();
            EXPECT_GT(decoded, 0);
            EXPECT_LT(decoded, wanted);
            EXPECT_TRUE(
                std::equal(out.begin(), out.begin() + decoded * long(rowBytes), expected.begin()));
        }
    }
    // Regions wholly below the data have none of their rows.
    std::vector<std::uint8_t> out(view->byteCount());
    // Since reached < kHeight - 4, none of these rows are decoded, so the count is 0 out of the
    // region's height.
    EXPECT_THROW_EXACT(view->readRegion(tessik::RegionX({2, kHeight - 4}, {8, 4}), out.data()),
                       tessik::Error, "Image data ends early: 0 of 4 rows");
    EXPECT_THROW_EXACT(view->readRegion(tessik::RegionX({3, kHeight - 3}, {8, 3}), out.data()),
                       tessik::Error, "Image data ends early: 0 of 3 rows");
    // A single-pixel read counts as a one-row region.
    EXPECT_THROW_EXACT(view->read({0, kHeight - 1}, out.data()), tessik::Error,
                       "Image data ends early: 0 of 1 rows");
}

TEST(WebPRequireComplete, AHeaderWithoutImageDataHasNoRows) {
    WebPPlugin webp;
    TempDir dir;
    // The first 30 bytes of an extended-format file of 4 KiB: its header, declaring a
    // 4000 x 4000 canvas, and nothing after it.
    const Bytes vp8x = {'R', 'I', 'F', 'F', 0, 0x10, 0, 0, 'W', 'E',  'B',  'P', 'V',  'P',  '8',
                        'X', 10,  0,   0,   0, 0x00, 0, 0, 0,   0x9F, 0x0F, 0,   0x9F, 0x0F, 0};
    const auto view = openAs(Source::Stream, webp, vp8x, requireComplete(true), dir);
    ASSERT_EQ(view->shape()[0], 4000u);
    ASSERT_EQ(view->shape()[1], 4000u);
    // Sized for one row of 4000 three-byte pixels.
    std::vector<std::uint8_t> row(4000 * 3);
    EXPECT_THROW_EXACT(view->readRegion(tessik::RegionX({0, 0}, {4000, 1}), row.data()),
                       tessik::Error, "Image data ends early: 0 of 1 rows");
}

// A non-bool value is refused when the extractor is created, before any read.
TEST(WebPRequireComplete, AValueOfAnotherKindIsRefusedAtCreation) {
    WebPPlugin webp;
    velmar::OptionMap options;
    options.set("webp.require_complete", 1);
    EXPECT_THROW_EXACT(
        webp.extractor().createExtractor(tessik::StreamAccessFactory::fromMemory(makeWebP(4, 4)),
                                         "WEBP", options),
        tessik::Error, "Option webp.require_complete holds a integer value, not a bool");
}

}  // namespace
