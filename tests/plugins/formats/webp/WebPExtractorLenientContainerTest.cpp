// "webp.lenient_container": a still file whose container libwebp's demuxer refuses but whose
// image libwebp's decoder reads (a last chunk without its padding byte) opens, with the
// metadata chunks the decoder's walk finds; without the key it is refused as always.
#include <gtest/gtest.h>

#include "ExpectThrow.h"
#include "OddWebPFiles.h"
#include "PictureFixtures.h"
#include "WebPTestSupport.h"
#include "tessik/Error.h"
#include "tessik/MetadataPayloads.h"
#include "tessik/StreamAccessFactory.h"
#include "velmar/OptionKeys.h"

using namespace velmar::test;

namespace {

std::shared_ptr<tessik::ImageView> opened(const WebPPlugin& webp, const Bytes& file, bool lenient) {
    velmar::OptionMap options;
    options.set(velmar::keys::kMetadataPayloads, true);
    if (lenient)
        options.set("webp.lenient_container", true);
    return webp.extractor().createExtractor(tessik::StreamAccessFactory::fromMemory(file), "WEBP",
                                            options);
}

TEST(WebPExtractorLenientContainer, OpensALastChunkWithoutPaddingWithItsMetadata) {
    WebPPlugin webp;
    const MetadataChunks blocks = {iccProfile(), exifWithOrientation(3), xmpPacket()};
    const Bytes file = withMetadata(makeWebP(30, 20, {.lossless = false, .alpha = true}), blocks);
    Bytes unpadded;
    for (const auto& odd : oddWebPFiles(file)) {
        if (std::string(odd.name) == "a last chunk without its padding byte")
            unpadded = odd.file;
    }
    ASSERT_FALSE(unpadded.empty());
    EXPECT_THROW_EXACT(opened(webp, unpadded, false), tessik::Error, "Error during parsing");
    const auto view = opened(webp, unpadded, true);
    EXPECT_EQ(readAll(*view), libwebpDecode(unpadded, true));
    const auto payloads = tessik::MetadataPayloads::of(view->metadata().get());
    EXPECT_EQ(payloads.icc, blocks.iccp);
    EXPECT_EQ(payloads.exif, blocks.exif);
    EXPECT_EQ(payloads.xmp, blocks.xmp);
    // A well-formed file reads the same with the key.
    EXPECT_EQ(tessik::MetadataPayloads::of(opened(webp, file, true)->metadata().get()).icc,
              blocks.iccp);
}

}  // namespace
