// The writer holds what the encoder reads and no more: encoding a picture held in memory
// costs, at its peak, what libwebp alone costs when handed the same picture the way cwebp
// hands it over. Each side runs in its own process (webp_writer_memory_host), whose peak
// resident memory is the measure.
#include <fmt/format.h>

#include "SanitizedBuild.h"
#include "WebPTestSupport.h"

using namespace velmar::test;

namespace {

constexpr std::uint64_t kWidth = 4096, kHeight = 2048;

long peakKilobytes(const char* kind, const char* side) {
    const auto result = runProcess({VELMAR_WRITER_MEMORY_HOST, pluginPath("velmar-WebP"), kind,
                                    side, std::to_string(kWidth), std::to_string(kHeight)});
    EXPECT_EQ(result.status, 0) << kind << " " << side << ": " << result.err;
    return result.peakKilobytes;
}

TEST(WebPWriterMemory, EncodingCostsWhatLibwebpAloneCosts) {
    if (!kMeasuresOwnMemory)
        GTEST_SKIP() << "resident memory is not the writer's own under the address sanitizer";
    // An eighth of a byte a pixel (1 MiB): far less than any image-sized buffer of samples,
    // room for the writer's strip of rows and its views.
    const long slackKilobytes = static_cast<long>(kWidth * kHeight / 8 / 1024);
    for (const char* kind : {"rgb-lossy", "rgb-lossless", "yuv"}) {
        const long writer = peakKilobytes(kind, "writer");
        const long libwebp = peakKilobytes(kind, "libwebp");
        EXPECT_LT(writer, libwebp + slackKilobytes)
            << fmt::format("{}: writer {} KiB, libwebp {} KiB", kind, writer, libwebp);
    }
}

}  // namespace
