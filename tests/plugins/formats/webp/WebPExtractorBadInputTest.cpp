// Bad input ends in one of the fixed messages, never a crash, a hang or a leak.
#include <fmt/format.h>
#include <set>

#include "ExpectThrow.h"
#include "PictureFixtures.h"
#include "WebPSamples.h"
#include "WebPTestSupport.h"
#include "tessik/Error.h"
#include "tessik/MemoryStreamAccess.h"
#include "tessik/StreamAccessFactory.h"

using namespace velmar::test;

namespace {

// Exact texts the plugin throws; the tests compare messages character for character.
constexpr const char* kHeaderError = "Problem occured during retrieving image informations";
constexpr const char* kDecodeError = "Error occured during WEBP decoding";

// Opens the bytes through a memory stream with no options; header errors surface here, decode
// errors only on reading.
std::shared_ptr<tessik::ImageView> openBytes(const WebPPlugin& webp,
                                             std::vector<std::uint8_t> bytes) {
    return webp.extractor().createExtractor(
        tessik::StreamAccessFactory::fromMemory(std::move(bytes)), "WEBP", velmar::OptionMap());
}

// Each input fails at opening, both from a file on disk and from memory.
TEST(WebPBadInput, FilesThatAreNotWebPAreRefusedAtOpening) {
    WebPPlugin webp;
    TempDir dir;
    const std::string text = "This is a text file, not an image.\n";
    // An empty file, 10 bytes of a RIFF header cut short, plain text and a valid PNG.
    const std::vector<std::uint8_t> cases[] = {
        {},                                                                   // empty
        {'R', 'I', 'F', 'F', 0x10, 0, 0, 0, 'W', 'E'},                        // 10 bytes
        std::vector<std::uint8_t>(text.begin(), text.end()),                  // text
        makePng({.width = 16, .height = 16, .samples = rgbPattern(16, 16)}),  // a PNG
    };
    for (const auto& bytes : cases) {
        writeBytes(dir.file("bad.webp"), bytes);
        // The same bytes go through the file path and the memory path, which must give the same
        // error.
        EXPECT_THROW_EXACT(webp.open(dir.file("bad.webp")), tessik::Error, kHeaderError);
        EXPECT_THROW_EXACT(openBytes(webp, bytes), tessik::Error, kHeaderError);
    }
}

// The made files of each coding and size, and where the corpus is present the same kinds of it.
std::vector<std::pair<std::string, std::vector<std::uint8_t>>> filesOfEachKind() {
    // The made files are always present; the corpus files are added only when hasCorpus() finds
    // the corpus.
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> files;
    for (const char* name :
         {"made-lossy-128x128.webp", "made-lossless-64x48.webp", "made-lossy-alpha-64x48.webp",
          "made-lossy-alpha-best-filter-40x30.webp", "made-lossy-1x1.webp",
          "made-lossless-1x1.webp", "made-palette-lossless-50x30.webp",
          "made-unknown-chunks-lossy-alpha-32x24.webp"}) {
        files.emplace_back(name, madeWebPBytes(name));
    }
    if (hasCorpus()) {
        for (const char* name : {"test.webp", "lossless1.webp", "lossy_alpha1.webp",
                                 "alpha_filter_2.webp", "small_1x1.webp", "lossless_vec_1_13.webp"})
            files.emplace_back(name, readBytes(corpusFile(name)));
    }
    return files;
}

TEST(WebPBadInput, FilesCutShortOpenOrFailWithAFixedMessage) {
    WebPPlugin webp;
    // A truncated file may fail at the header, at parsing or at decoding; any of these three
    // messages is accepted.
    const std::set<std::string> fixed = {kHeaderError, "Error during parsing", kDecodeError};
    for (const auto& [name, bytes] : filesOfEachKind()) {
        const std::size_t n = bytes.size();
        // Fixed small cuts cover the RIFF and chunk headers; n / 4, n / 2 and n - 1 cut into the
        // coded data.
        for (std::size_t length :
             {std::size_t{1}, std::size_t{11}, std::size_t{12}, std::size_t{20}, std::size_t{29},
              std::size_t{30}, std::size_t{40}, n / 4, n / 2, n - 1}) {
            // Small files can be shorter than the fixed cuts: for a 30-byte file, 30 and 40 are
            // skipped.
            if (length >= n)
                continue;
            SCOPED_TRACE(fmt::format("{} cut at {}", name, length));
            try {
                // Opening and both reads may all succeed; only a failure is checked, and it must
                // carry a fixed message.
                auto view =
                    openBytes(webp, {bytes.begin(), bytes.begin() + static_cast<long>(length)});
                std::vector<std::uint8_t> out(view->byteCount());
                view->readRegion(tessik::RegionX::createFullRegion(view->shape()), out.data());
                // The second read starts at 1, 1 to go through a region not at the origin.
                view->readRegion(
                    tessik::RegionX({1, 1}, {view->shape()[0] - 1, view->shape()[1] - 1}),
                    out.data());
            } catch (const tessik::Error& error) {
                // Only tessik::Error is caught, so any other exception fails the test.
                EXPECT_EQ(fixed.count(error.what()), 1u) << error.what();
            }
        }
    }
}

TEST(WebPBadInput, APayloadLibwebpRejectsFailsAtDecoding) {
    WebPPlugin webp;
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> files;
    for (const char* name : {"made-lossless-64x48.webp", "made-grey-lossless-48x40.webp",
                             "made-noise-lossless-608x608.webp"})
        files.emplace_back(name, madeWebPBytes(name));
    if (hasCorpus()) {
        for (const char* name :
             {"lossless1.webp", "lossless2.webp", "lossless_color_transform.webp"})
            files.emplace_back(name, readBytes(corpusFile(name)));
    }
    for (auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        // Keep the container and the frame header, destroy the coded data of the first chunk.
        const std::size_t chunkEnd = std::min<std::size_t>(
            bytes.size(),
            20 + (bytes[16] | bytes[17] << 8 | bytes[18] << 16 | std::size_t{bytes[19]} << 24));
        // The first 40 bytes stay intact so that opening succeeds and only decoding meets the
        // corrupt data.
        std::fill(bytes.begin() + 40, bytes.begin() + static_cast<long>(chunkEnd),
                  std::uint8_t{0xFF});
        auto view = openBytes(webp, bytes);
        std::vector<std::uint8_t> out(view->byteCount());
        EXPECT_THROW_EXACT(
            view->readRegion(tessik::RegionX::createFullRegion(view->shape()), out.data()),
            tessik::Error, kDecodeError);
        // Still usable afterwards: the next call starts from the first byte again.
        EXPECT_THROW_EXACT(view->read({0, 0}, out.data()), tessik::Error, kDecodeError);
    }
}

// A stream that stops delivering bytes after `limit` without ever reporting its end.
class StallingStream final : public tessik::MemoryStreamAccess {
public:
    // Wraps a memory stream holding all the bytes but lets only the first limit bytes be read.
    StallingStream(std::vector<std::uint8_t> bytes, std::uint64_t limit)
        : MemoryStreamAccess(std::move(bytes)), m_limit(limit) {}
    std::uint64_t read(std::uint64_t count, void* dst) override {
        // Bytes still allowed before the limit: with limit 16, position 10 and a request of 100, 6
        // are read; at or past the limit, 0.
        const std::uint64_t available = tell() < m_limit ? m_limit - tell() : 0;
        const std::uint64_t n = MemoryStreamAccess::read(std::min(count, available), dst);
        return n;
    }
    // End of stream is never reported, so the reader has to stop on reads that return nothing.
    bool isEof() const override { return false; }

private:
    std::uint64_t m_limit;
};

TEST(WebPBadInput, AStreamThatNeverReportsItsEndDoesNotHang) {
    WebPPlugin webp;
    const auto bytes = madeWebPBytes("made-lossy-128x128.webp");
    const velmar::OptionMap none;
    // Too short for the header: opening ends with the header error.
    EXPECT_THROW_EXACT(
        webp.extractor().createExtractor(std::make_shared<StallingStream>(bytes, 16), "WEBP", none),
        tessik::Error, kHeaderError);
    // Header complete, pixels missing: the read returns, the undecoded rows untouched.
    auto view = webp.extractor().createExtractor(
        std::make_shared<StallingStream>(bytes, bytes.size() / 2), "WEBP", none);
    // 0xCD marks bytes the read never wrote.
    std::vector<std::uint8_t> out(view->byteCount(), 0xCD);
    view->readRegion(tessik::RegionX::createFullRegion(view->shape()), out.data());
    // The last byte belongs to the last row, which lies in the half of the data that never
    // arrives.
    EXPECT_EQ(out.back(), 0xCD);
}

TEST(WebPBadInput, ATruncatedFileReadAtAnOddOriginGivesOnlyDecodedRows) {
    WebPPlugin webp;
    const auto bytes = madeWebPBytes("made-lossy-128x128.webp");
    // A full decode of the intact file supplies the pixels that the decoded rows must match.
    const auto full = readAll(*openBytes(webp, bytes));
    const std::uint64_t w = 128, h = 128;
    // The region starts at 1, 1 and covers 127 x 127 pixels, so each row of out is offset by one
    // column and one row from the image.
    const tessik::RegionX odd({1, 1}, {w - 1, h - 1});

    // Cut in the middle of the pixel data: decoded rows match, the others stay as they were.
    auto half =
        openBytes(webp, {bytes.begin(), bytes.begin() + static_cast<long>(bytes.size() / 2)});
    // Three bytes per pixel: this file decodes to RGB.
    std::vector<std::uint8_t> out(odd.elementCount() * 3, 0xCD);
    half->readRegion(odd, out.data());
    // 127 pixels x 3 bytes = 381 bytes per row.
    const std::uint64_t rowBytes = (w - 1) * 3;
    std::uint64_t decodedRows = 0;
    // Counts rows from the top until the first row still made entirely of 0xCD.
    while (decodedRows < h - 1 &&
           !std::all_of(out.begin() + static_cast<long>(decodedRows * rowBytes),
                        out.begin() + static_cast<long>((decodedRows + 1) * rowBytes),
                        [](std::uint8_t b) { return b == 0xCD; })) {
        ++decodedRows;
    }
    // The cut at half the file must decode some rows but not all of them.
    EXPECT_GT(decodedRows, 0u);
    EXPECT_LT(decodedRows, h - 1);
    for (std::uint64_t y = 0; y < h - 1; ++y) {
        const auto* got = out.data() + y * rowBytes;
        if (y < decodedRows) {
            // Row y of out is image row y + 1 from column 1, at byte ((y + 1) * 128 + 1) * 3 of
            // full; for y = 0 that is byte 387.
            EXPECT_TRUE(std::equal(got, got + rowBytes, full.data() + ((y + 1) * w + 1) * 3))
                << "row " << y;
        } else {
            EXPECT_TRUE(std::all_of(got, got + rowBytes, [](std::uint8_t b) { return b == 0xCD; }))
                << "row " << y;
        }
    }

    // Cut right after the frame header: libwebp has made no output yet; nothing is written.
    auto headerOnly = openBytes(webp, {bytes.begin(), bytes.begin() + 40});
    std::vector<std::uint8_t> untouched(odd.elementCount() * 3, 0xCD);
    headerOnly->readRegion(odd, untouched.data());
    EXPECT_TRUE(
        std::all_of(untouched.begin(), untouched.end(), [](std::uint8_t b) { return b == 0xCD; }));
}

}  // namespace
