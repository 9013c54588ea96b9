// With "read.top_down", reads of whole rows from the top down, each starting where the one
// before ended, share one decoding of the picture: every sequence of strips reads exactly the
// full decode, any other read in between is answered on its own and still right, the stream
// is read once for all the strips, and the decoded picture is released once the last row is
// read or the sequence breaks.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <malloc.h>
#include <cstdio>

#include "ExpectThrow.h"
#include "MeasuredStream.h"
#include "SanitizedBuild.h"
#include "WebPFixtures.h"
#include "WebPSamples.h"
#include "WebPTestSupport.h"
#include "tessik/Error.h"
#include "tessik/StreamAccessFactory.h"
#include "velmar/OptionKeys.h"

using namespace velmar::test;
using tessik::RegionX;

namespace {

velmar::OptionMap topDown(velmar::OptionMap options = {}) {
    options.set(velmar::keys::kReadTopDown, true);
    return options;
}

std::shared_ptr<tessik::ImageView> open(const WebPPlugin& webp, const Bytes& file,
                                        const velmar::OptionMap& options,
                                        std::shared_ptr<tessik::StreamAccess> stream = nullptr) {
    return webp.extractor().createExtractor(
        stream ? stream : tessik::StreamAccessFactory::fromMemory(file), "WEBP", options);
}

Bytes readRows(tessik::ImageView& view, std::uint64_t first, std::uint64_t count) {
    Bytes out(view.shape()[0] * count * view.dataType().byteCount());
    view.readRegion(RegionX({0, first}, {view.shape()[0], count}), out.data());
    return out;
}

// The picture read in strips of `rows` rows from the top.
Bytes readInStrips(tessik::ImageView& view, std::uint64_t rows) {
    Bytes all;
    for (std::uint64_t y = 0; y < view.shape()[1]; y += rows) {
        const Bytes strip = readRows(view, y, std::min(rows, view.shape()[1] - y));
        all.insert(all.end(), strip.begin(), strip.end());
    }
    return all;
}

TEST(WebPTopDownRead, EveryStripSequenceReadsTheFullDecode) {
    WebPPlugin webp;
    std::vector<std::string> names = madeStillWebPNames();
    for (const auto& name : smallCorpusWebPFiles())
        names.push_back(name);
    for (const auto& name : names) {
        const Bytes file = readBytes(sampleWebPFile(name));
        const Bytes full = readAll(*open(webp, file, {}));
        const auto view = open(webp, file, topDown());
        const std::uint64_t height = view->shape()[1];
        for (const std::uint64_t rows : {std::uint64_t{1}, std::uint64_t{7}, std::uint64_t{16},
                                         height > 1 ? height - 1 : 1, height}) {
            SCOPED_TRACE(fmt::format("{} in strips of {} rows", name, rows));
            ASSERT_EQ(readInStrips(*view, rows), full);
        }
    }
}

TEST(WebPTopDownRead, OtherReadsInBetweenAreRightAndTheStripsStayRight) {
    WebPPlugin webp;
    for (const char* name : {"made-lossy-alpha-64x48.webp", "made-lossless-64x48.webp",
                             "made-noise-lossy-1024x640.webp"}) {
        SCOPED_TRACE(name);
        const Bytes file = madeWebPBytes(name);
        const auto plain = open(webp, file, {});
        const Bytes full = readAll(*plain);
        const auto view = open(webp, file, topDown());
        const std::uint64_t w = view->shape()[0];
        const std::uint64_t pixel = view->dataType().byteCount();
        const auto expectRows = [&](std::uint64_t first, std::uint64_t count) {
            SCOPED_TRACE(fmt::format("rows {} to {}", first, first + count - 1));
            const Bytes got = readRows(*view, first, count);
            ASSERT_TRUE(std::equal(got.begin(), got.end(),
                                   full.begin() + static_cast<long>(first * w * pixel)));
        };
        const auto expectRegion = [&](const RegionX& region) {
            Bytes got(region.elementCount() * pixel), want(got.size());
            view->readRegion(region, got.data());
            plain->readRegion(region, want.data());
            EXPECT_EQ(got, want);
        };
        expectRows(0, 5);
        expectRows(5, 4);
        expectRegion(RegionX({3, 1}, {7, 9}));  // breaks the sequence
        expectRows(9, 3);                       // read on its own
        expectRows(0, 2);                       // a new sequence
        expectRows(2, 2);
        expectRows(2, 2);  // the same rows again: read on their own
        expectRows(0, 10);
        expectRows(10, 6);
        expectRows(20, 2);  // rows skipped: read on their own
        expectRows(0, 1);
        expectRows(1, view->shape()[1] - 1);  // to the end
        expectRows(0, view->shape()[1]);      // every row at once
    }
}

// A stream cut short: the strips give the rows it holds, as a read of each would; with
// "webp.require_complete" the strip that misses rows says how far the picture got.
TEST(WebPTopDownRead, AStreamCutShortGivesTheRowsItHolds) {
    WebPPlugin webp;
    const Bytes whole = madeWebPBytes("made-noise-lossless-608x608.webp");
    const Bytes cut = truncated(whole, whole.size() / 2);
    const auto plain = open(webp, cut, {});
    const auto view = open(webp, cut, topDown());
    for (std::uint64_t y = 0; y < 608; y += 32) {
        SCOPED_TRACE(y);
        Bytes got(608 * 32 * 3, 0x5A), want(got.size(), 0x5A);
        view->readRegion(RegionX({0, y}, {608, 32}), got.data());
        plain->readRegion(RegionX({0, y}, {608, 32}), want.data());
        ASSERT_EQ(got, want);
    }
    velmar::OptionMap complete;
    complete.set("webp.require_complete", true);
    const auto strict = open(webp, cut, topDown(complete));
    bool failed = false;
    for (std::uint64_t y = 0; y < 608 && !failed; y += 32) {
        Bytes rows(608 * 32 * 3);
        try {
            strict->readRegion(RegionX({0, y}, {608, 32}), rows.data());
        } catch (const tessik::Error& error) {
            failed = true;
            unsigned decoded = 0, height = 0;
            ASSERT_EQ(std::sscanf(error.what(), "Image data ends early: %u of %u rows", &decoded,
                                  &height),
                      2)
                << error.what();
            EXPECT_EQ(height, 608u);
            EXPECT_GE(decoded, y);
            EXPECT_LT(decoded, y + 32);
        }
    }
    EXPECT_TRUE(failed);
}

TEST(WebPTopDownRead, TheStreamIsReadOnceForAllTheStrips) {
    WebPPlugin webp;
    for (const char* name :
         {"made-noise-lossy-1024x640.webp", "made-noise-lossless-608x608.webp"}) {
        SCOPED_TRACE(name);
        const Bytes file = madeWebPBytes(name);
        const auto stream = std::make_shared<MeasuredStream>(file);
        const auto view = open(webp, file, topDown(), stream);
        const std::uint64_t opening = stream->bytesRead;
        readInStrips(*view, 16);
        EXPECT_LE(stream->bytesRead - opening, file.size());
    }
}

// Bytes the process has taken from malloc and not given back.
std::uint64_t heapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

TEST(WebPTopDownRead, TheDecodedPictureIsReleasedAfterTheLastRowOrABreak) {
    if (!kMeasuresOwnMemory)
        GTEST_SKIP() << "a sanitizer's allocator does not count its blocks in mallinfo2";
    WebPPlugin webp;
    const Bytes file = madeWebPBytes("made-noise-lossy-1024x640.webp");
    const std::uint64_t picture = 1024 * 640 * 3;
    const auto view = open(webp, file, topDown());
    Bytes strip(1024 * 16 * 3);
    const auto readStrip = [&](std::uint64_t y) {
        view->readRegion(RegionX({0, y}, {1024, 16}), strip.data());
    };
    const std::uint64_t before = heapInUse();
    readStrip(0);
    EXPECT_GE(heapInUse(), before + picture) << "the decoding is kept between strips";
    for (std::uint64_t y = 16; y < 640; y += 16)
        readStrip(y);
    EXPECT_LT(heapInUse(), before + picture / 4) << "released after the last row";
    // A read that does not continue the sequence releases it too.
    readStrip(0);
    readStrip(16);
    EXPECT_GE(heapInUse(), before + picture);
    std::uint8_t pixel[3];
    view->read({5, 5}, pixel);
    EXPECT_LT(heapInUse(), before + picture / 4) << "released when the sequence broke";
}

TEST(WebPTopDownRead, WithoutTheKeyEveryReadDecodesOnItsOwn) {
    WebPPlugin webp;
    const Bytes file = madeWebPBytes("made-noise-lossy-1024x640.webp");
    velmar::OptionMap off;
    off.set(velmar::keys::kReadTopDown, false);
    for (const auto& options : {velmar::OptionMap(), off}) {
        const auto stream = std::make_shared<MeasuredStream>(file);
        const auto view = open(webp, file, options, stream);
        const std::uint64_t opening = stream->bytesRead;
        const std::uint64_t before = heapInUse();
        readRows(*view, 0, 16);
        EXPECT_LT(heapInUse(), before + 1024 * 640 * 3 / 4) << "nothing kept";
        readInStrips(*view, 64);
        EXPECT_GT(stream->bytesRead - opening, 2 * file.size());
    }
}

}  // namespace
