// A region without pixels (a size of 0 on an axis) at even coordinates is handed to libwebp
// like any other, whose crop of that size is refused: the read fails with "Error occured
// during WEBP decoding", whatever the coding, the alpha, or where the region lies (a file
// whose alpha is decoded from the top row included).
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "ExpectThrow.h"
#include "WebPSamples.h"
#include "WebPTestSupport.h"
#include "tessik/Error.h"

using namespace velmar::test;
using tessik::RegionX;

namespace {

TEST(WebPExtractorEmptyRegion, FailsAsLibwebpRefusesTheCrop) {
    WebPPlugin webp;
    std::vector<std::string> files = {"made-lossless-64x48.webp", "made-lossy-128x128.webp",
                                      "made-lossy-alpha-64x48.webp",
                                      "made-lossless-alpha-31x13.webp"};
    // Lossless-coded, horizontally filtered alpha: read from the top row.
    if (hasCorpus())
        files.push_back("alpha_filter_1_method_1.webp");
    for (const auto& name : files) {
        const auto view = webp.open(sampleWebPFile(name));
        const std::uint64_t w = view->shape()[0], h = view->shape()[1];
        const RegionX regions[] = {
            RegionX({0, 0}, {0, 0}),
            RegionX({0, 0}, {w, 0}),
            RegionX({0, 0}, {0, h}),
            RegionX({2, 4}, {0, 3}),
            RegionX({2, 4}, {3, 0}),
            RegionX({0, 4}, {w, 0}),
            RegionX({0, h & ~std::uint64_t{1}}, {w, 0}),
        };
        for (const auto& region : regions) {
            SCOPED_TRACE(fmt::format("{} origin ({}, {}) size ({}, {})", name, region.origin()[0],
                                     region.origin()[1], region.size()[0], region.size()[1]));
            std::uint8_t untouched = 0;
            EXPECT_THROW_EXACT(view->readRegion(region, &untouched), tessik::Error,
                               "Error occured during WEBP decoding");
        }
    }
}

}  // namespace
