// With "metadata.payloads", the "ICCP", "EXIF" and "XMP" nodes carry the bytes of the chunks
// whose presence they report: those libwebp's mux library finds in the same file. EXIF comes
// as the tree wants it, without the "Exif\0\0" header some files put in front of it. Only the
// metadata chunks are read; a chunk the stream no longer holds is an error naming it.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <webp/mux.h>

#include "ExpectThrow.h"
#include "MeasuredStream.h"
#include "PictureFixtures.h"
#include "RiffChunks.h"
#include "WebPFixtures.h"
#include "WebPSamples.h"
#include "WebPTestSupport.h"
#include "tessik/Error.h"
#include "tessik/MetadataPayloads.h"
#include "tessik/StreamAccessFactory.h"
#include "velmar/OptionKeys.h"

using namespace velmar::test;

namespace {

velmar::OptionMap withPayloads() {
    velmar::OptionMap options;
    options.set(velmar::keys::kMetadataPayloads, true);
    return options;
}

// The chunk `id` as libwebp's mux library finds it in `file`.
std::optional<std::string> muxChunk(const Bytes& file, const char* id) {
    const WebPData data = {file.data(), file.size()};
    WebPMux* mux = WebPMuxCreate(&data, 0);
    EXPECT_NE(mux, nullptr);
    WebPData chunk = {nullptr, 0};
    std::optional<std::string> payload;
    if (mux != nullptr && WebPMuxGetChunk(mux, id, &chunk) == WEBP_MUX_OK)
        payload.emplace(reinterpret_cast<const char*>(chunk.bytes), chunk.size);
    WebPMuxDelete(mux);
    return payload;
}

std::vector<std::string> childNames(const tessik::ImageView& view) {
    std::vector<std::string> names;
    for (const auto& child : view.metadata()->children())
        names.push_back(child->name());
    return names;
}

TEST(WebPMetadataPayloads, AreTheChunksTheMuxLibraryFinds) {
    WebPPlugin webp;
    EncodeSettings lossyAlpha;
    lossyAlpha.lossless = false;
    lossyAlpha.alpha = true;
    const std::pair<const char*, Bytes> images[] = {
        {"lossless", makeWebP(12, 10)},
        {"lossy with alpha", makeWebP(12, 10, lossyAlpha)},
        {"animated", makeAnimatedWebP(8, 8, 2)},
    };
    // Sizes odd and even, a real profile, a block larger than a chunk header's head, and
    // bytes of every value (NUL included).
    std::string everyByte;
    for (int i = 0; i < 256; ++i)
        everyByte.push_back(static_cast<char>(i));
    const std::string large(100000, 'x');
    const MetadataChunks blocks[] = {
        {iccProfile(), "", ""},
        {"", exifWithOrientation(6), ""},
        {"", "", "<x:xmpmeta/>"},
        {"odd", everyByte, large},
        {iccProfile("GRAY"), "e", everyByte + "!"},
    };
    for (const auto& [name, image] : images) {
        for (const auto& chunks : blocks) {
            const Bytes file = withMetadata(image, chunks);
            SCOPED_TRACE(fmt::format("{}, ICC {} EXIF {} XMP {} bytes", name, chunks.iccp.size(),
                                     chunks.exif.size(), chunks.xmp.size()));
            TempDir dir;
            writeBytes(dir.file("m.webp"), file);
            const std::shared_ptr<tessik::ImageView> views[] = {
                webp.extractor().createExtractor(tessik::StreamAccessFactory::fromMemory(file),
                                                 "WEBP", withPayloads()),
                webp.extractor().createExtractor(dir.file("m.webp"), "WEBP", withPayloads()),
            };
            for (const auto& view : views) {
                const auto payloads = tessik::MetadataPayloads::of(view->metadata().get());
                EXPECT_EQ(payloads.icc, muxChunk(file, "ICCP"));
                EXPECT_EQ(payloads.exif, muxChunk(file, "EXIF"));
                EXPECT_EQ(payloads.xmp, muxChunk(file, "XMP "));
                // The nodes are the ones the plain view reports.
                EXPECT_EQ(childNames(*view), childNames(*webp.open(dir.file("m.webp"))));
            }
        }
    }
}

TEST(WebPMetadataPayloads, WithoutTheKeyOrWithItFalseTheNodesCarryNothing) {
    WebPPlugin webp;
    const Bytes file = withMetadata(makeWebP(8, 8), {iccProfile(), "exif", "xmp"});
    velmar::OptionMap off;
    off.set(velmar::keys::kMetadataPayloads, false);
    for (const auto& options : {velmar::OptionMap(), off}) {
        const auto view = webp.extractor().createExtractor(
            tessik::StreamAccessFactory::fromMemory(file), "WEBP", options);
        ASSERT_EQ(view->metadata()->childCount(), 3u);
        for (const auto& child : view->metadata()->children())
            EXPECT_EQ(child->value(), nullptr) << child->name();
    }
}

TEST(WebPMetadataPayloads, ExifComesWithoutTheHeaderSomeFilesPutInFront) {
    WebPPlugin webp;
    const std::string tiff = exifWithOrientation(3);
    const struct {
        const char* name;
        std::string chunk;
        std::string expected;
    } cases[] = {
        {"with the header", std::string("Exif\0\0", 6) + tiff, tiff},
        {"without it", tiff, tiff},
        {"only the header's first bytes", std::string("Exif\0", 5) + tiff,
         std::string("Exif\0", 5) + tiff},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto view =
            webp.extractor().createExtractor(tessik::StreamAccessFactory::fromMemory(
                                                 withMetadata(makeWebP(8, 8), {"", c.chunk, ""})),
                                             "WEBP", withPayloads());
        EXPECT_EQ(tessik::MetadataPayloads::of(view->metadata().get()).exif, c.expected);
    }
}

TEST(WebPMetadataPayloads, OnlyTheMetadataChunksAreRead) {
    // A megabyte of unknown chunk between the image and its metadata.
    const std::string xmp(3000, 'x');
    const Bytes file =
        withPaddingChunkBefore(withMetadata(makeWebP(16, 16), {"", "exif", xmp}), "EXIF", 1 << 20);
    WebPPlugin webp;
    std::uint64_t plain = 0, withBytes = 0;
    for (auto* read : {&plain, &withBytes}) {
        const auto stream = std::make_shared<MeasuredStream>(file);
        webp.extractor().createExtractor(stream, "WEBP",
                                         read == &plain ? velmar::OptionMap() : withPayloads());
        *read = stream->bytesRead;
    }
    EXPECT_EQ(withBytes, plain + 4 + xmp.size());
}

// A stream whose data end at `keep` once its length has been asked for a second time: a file
// cut short by another program after its chunks were found.
class ShrinkingStream final : public tessik::MemoryStreamAccess {
public:
    ShrinkingStream(Bytes bytes, std::uint64_t keep)
        : MemoryStreamAccess(std::move(bytes)), m_keep(keep) {}
    void seek(std::int64_t offset, tessik::SeekOrigin origin) override {
        if (origin == tessik::SeekOrigin::END && ++m_ends == 2)
            m_shrunk = true;
        if (m_shrunk && origin == tessik::SeekOrigin::END) {
            MemoryStreamAccess::seek(static_cast<std::int64_t>(m_keep) + offset,
                                     tessik::SeekOrigin::BEGIN);
            return;
        }
        MemoryStreamAccess::seek(offset, origin);
    }
    std::uint64_t read(std::uint64_t count, void* dst) override {
        if (m_shrunk)
            count = std::min(count, m_keep > tell() ? m_keep - tell() : 0);
        return MemoryStreamAccess::read(count, dst);
    }

private:
    std::uint64_t m_keep;
    int m_ends = 0;
    bool m_shrunk = false;
};

TEST(WebPMetadataPayloads, AChunkTheStreamNoLongerHoldsIsAnErrorNamingIt) {
    WebPPlugin webp;
    const Bytes file = withMetadata(makeWebP(16, 16), {iccProfile(), "", ""});
    std::uint64_t iccAt = 0;
    for (const auto& chunk : riffChunks(file)) {
        if (chunk.fourcc == "ICCP")
            iccAt = chunk.offset;
    }
    ASSERT_GT(iccAt, 0u);
    for (const std::uint64_t keep : {iccAt + 8, iccAt + 8 + 100}) {
        SCOPED_TRACE(keep);
        EXPECT_THROW_EXACT(
            webp.extractor().createExtractor(std::make_shared<ShrinkingStream>(file, keep), "WEBP",
                                             withPayloads()),
            tessik::Error,
            fmt::format("WebP ICCP chunk is cut short: its header claims {} bytes",
                        iccProfile().size()));
    }
}

}  // namespace
