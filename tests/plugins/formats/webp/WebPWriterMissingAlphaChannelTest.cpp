// A grey or YUV image whose image info says it has alpha takes its alpha from a channel of its
// own (grey: channel 1, YUV: channel 3). An image without that channel is refused when its
// pixels are imported, in writeData, with the data model's own refusal of the missing channel;
// nothing reaches the stream. An RGB image of three samples that says it has alpha is written
// opaque, as before.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "ExpectThrow.h"
#include "TestImages.h"
#include "WebPTestSupport.h"
#include "tessik/Error.h"
#include "tessik/MemoryStreamAccess.h"
#include "velmar/Exceptions.h"

using namespace velmar::test;
using tessik::ImageInterpretation;

namespace {

TEST(WebPWriterMissingAlphaChannel, GreyAndYuvImagesWithoutTheirAlphaChannelAreRefusedInWriteData) {
    WebPPlugin webp;
    const struct Case {
        std::uint32_t channels;
        ImageInterpretation interpretation;
        bool lossless;
        const char* message;
    } cases[] = {
        {1, ImageInterpretation::GRAYSCALE, true,
         "Channel 1 out of range: the pixels of UINT8 have 1"},
        {1, ImageInterpretation::GRAYSCALE, false,
         "Channel 1 out of range: the pixels of UINT8 have 1"},
        {1, ImageInterpretation::UNKNOWN, true,
         "Channel 1 out of range: the pixels of UINT8 have 1"},
        {3, ImageInterpretation::YUV, true, "Channel 3 out of range: the pixels of UINT8x3 have 3"},
        {3, ImageInterpretation::YUV, false,
         "Channel 3 out of range: the pixels of UINT8x3 have 3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(fmt::format("{} channels, interpretation {}, lossless {}", c.channels,
                                 int(c.interpretation), c.lossless));
        velmar::OptionMap options;
        options.set("lossless", c.lossless);
        const auto stream = std::make_shared<tessik::MemoryStreamAccess>();
        const auto writer = webp.library->writer->createWriter(
            makeNoise(6, 4, c.channels, c.interpretation, true), stream, "WEBP", options);
        writer->writeInit();
        EXPECT_THROW_EXACT(writer->writeData(), tessik::InvalidArgument, c.message);
        EXPECT_TRUE(stream->bytes().empty());
        // The writer stays where it was: the data were not written.
        EXPECT_THROW_EXACT(writer->writeData(), tessik::InvalidArgument, c.message);
        EXPECT_THROW(writer->finish(), velmar::EncodingError);
    }
}

TEST(WebPWriterMissingAlphaChannel, TheSameImagesWithTheirAlphaChannelOrWithoutTheFlagAreWritten) {
    WebPPlugin webp;
    const struct Case {
        std::uint32_t channels;
        ImageInterpretation interpretation;
        bool alpha;
    } cases[] = {
        {1, ImageInterpretation::GRAYSCALE, false}, {2, ImageInterpretation::GRAYSCALE, true},
        {3, ImageInterpretation::YUV, false},       {4, ImageInterpretation::YUV, true},
        {3, ImageInterpretation::RGB, true},  // no fourth sample: written opaque
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(fmt::format("{} channels, interpretation {}, alpha {}", c.channels,
                                 int(c.interpretation), c.alpha));
        const auto stream = std::make_shared<tessik::MemoryStreamAccess>();
        webp.library->writer
            ->createWriter(makeNoise(6, 4, c.channels, c.interpretation, c.alpha), stream, "WEBP",
                           {})
            ->write();
        EXPECT_FALSE(stream->bytes().empty());
    }
}

}  // namespace
