// With "metadata.write", the chosen blocks of the view's metadata tree go into the file as
// ICCP, EXIF and XMP chunks: the file is the one libwebp's mux library assembles from the
// encoded file and those chunks, which webpmux and the plugin's extractor read back. Without
// blocks to write the encoder's bytes go to the stream as they come; with them the file goes
// out whole once assembled, so a failure leaves the target as before.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <webp/mux.h>

#include "ExpectThrow.h"
#include "FlakyStream.h"
#include "PictureFixtures.h"
#include "TestImages.h"
#include "WebPTestSupport.h"
#include "tessik/Error.h"
#include "tessik/MemoryStreamAccess.h"
#include "tessik/MetadataPayloads.h"
#include "tessik/StreamAccessFactory.h"
#include "velmar/OptionKeys.h"

using namespace velmar::test;
using tessik::ImageInterpretation;

namespace {

// The explicit length of 48 carries the string past its embedded NUL, where the char-pointer
// constructor would stop. The block is thus checked as a string of bytes, not a C string.
const std::string kXmp = std::string("<x:xmpmeta xmlns:x='adobe:ns:meta/'>\0</x:xmpmeta>", 48);

// All three blocks are set and none is empty. Each test carves its chosen set out of this full
// one.
tessik::MetadataPayloads allBlocks() {
    tessik::MetadataPayloads blocks;
    blocks.icc = iccProfile();
    blocks.exif = exifWithOrientation(6);
    blocks.xmp = kXmp;
    return blocks;
}

// A 19 by 11 noise picture whose metadata tree is built from the blocks. Alpha is passed as
// channels == 4, so the default 4 channels carry alpha and 3 do not.
std::shared_ptr<tessik::ImageView> pictureWith(const tessik::MetadataPayloads& blocks,
                                               std::uint32_t channels = 4) {
    auto image = makeNoise(19, 11, channels, ImageInterpretation::RGB, channels == 4);
    image->setMetadata(blocks.toTree());
    return image;
}

// The options are taken by value, so a caller's map such as the lossy one is left as it was. Each
// choice is set on a copy.
velmar::OptionMap choosing(const std::string& choice, velmar::OptionMap options = {}) {
    options.set(velmar::keys::kMetadataWrite, choice);
    return options;
}

std::vector<std::uint8_t> encode(const WebPPlugin& webp,
                                 const std::shared_ptr<tessik::ImageView>& image,
                                 const velmar::OptionMap& options) {
    // A fresh in-memory stream per call. Returning everything it holds lets two encodings be
    // compared byte for byte.
    const auto stream = std::make_shared<tessik::MemoryStreamAccess>();
    webp.library->writer->createWriter(image, stream, "WEBP", options)->write();
    return stream->bytes();
}

// What libwebp's mux library makes of `encoded` with these blocks, as the writer asks it.
std::vector<std::uint8_t> muxed(const std::vector<std::uint8_t>& encoded,
                                const tessik::MetadataPayloads& blocks) {
    const WebPData file = {encoded.data(), encoded.size()};
    // With copy flag 0 the mux refers to the bytes of encoded rather than copying them. That is
    // why encoded must outlive the mux, which is deleted before returning.
    WebPMux* mux = WebPMuxCreate(&file, 0);
    EXPECT_NE(mux, nullptr);
    // Chunk ids are four bytes, hence the trailing space in "XMP ".
    const std::pair<const char*, const std::optional<std::string>*> chunks[] = {
        {"ICCP", &blocks.icc}, {"EXIF", &blocks.exif}, {"XMP ", &blocks.xmp}};
    for (const auto& [id, payload] : chunks) {
        // Unset blocks are skipped, so the assembled file holds only the chunks that were chosen.
        if (!*payload)
            continue;
        const WebPData data = {reinterpret_cast<const std::uint8_t*>((*payload)->data()),
                               (*payload)->size()};
        // Again with flag 0, so the payload bytes are referenced. The blocks argument outlives the
        // assembly below.
        EXPECT_EQ(WebPMuxSetChunk(mux, id, &data, 0), WEBP_MUX_OK);
    }
    WebPData assembled = {nullptr, 0};
    EXPECT_EQ(WebPMuxAssemble(mux, &assembled), WEBP_MUX_OK);
    WebPMuxDelete(mux);
    // The assembled bytes belong to libwebp: they are copied out first, then freed with
    // WebPDataClear.
    std::vector<std::uint8_t> out(assembled.bytes, assembled.bytes + assembled.size);
    WebPDataClear(&assembled);
    return out;
}

TEST(WebPWriterMetadata, TheFileIsWhatTheMuxLibraryMakesOfTheEncodedFileAndTheChosenBlocks) {
    WebPPlugin webp;
    velmar::OptionMap lossy;
    lossy.set("lossless", false);
    // The choices cover list forms: " xmp " with surrounding blanks and "exif, xmp" with a blank
    // after the comma must parse like the bare names. "all" must equal naming all three.
    const struct {
        const char* choice;
        bool icc, exif, xmp;
    } choices[] = {
        {"all", true, true, true},          {"icc", true, false, false},
        {"exif, xmp", false, true, true},   {" xmp ", false, false, true},
        {"icc,exif,xmp", true, true, true},
    };
    // Lossless, lossy without alpha, and lossy with alpha. Each kind encodes its picture once
    // without blocks, and that file is the mux input for every choice.
    for (const auto& [what, options, channels] :
         {std::tuple{"lossless", velmar::OptionMap(), 4u}, std::tuple{"lossy", lossy, 3u},
          std::tuple{"lossy with alpha", lossy, 4u}}) {
        const auto image = pictureWith(allBlocks(), channels);
        const auto encoded = encode(webp, image, options);
        for (const auto& c : choices) {
            SCOPED_TRACE(fmt::format("{}, choice '{}'", what, c.choice));
            tessik::MetadataPayloads chosen = allBlocks();
            if (!c.icc)
                chosen.icc.reset();
            if (!c.exif)
                chosen.exif.reset();
            if (!c.xmp)
                chosen.xmp.reset();
            // The writer's file must equal what the mux assembles from the block-free encoding
            // plus the chosen blocks. This relies on the encoder giving the same bytes for the
            // same picture and options.
            const auto file = encode(webp, image, choosing(c.choice, options));
            EXPECT_EQ(file, muxed(encoded, chosen));
            // Read back through the extractor, the blocks are the chosen ones.
            velmar::OptionMap payloads;
            // With payloads asked for, the extractor returns each block's bytes.
            // MetadataPayloads::of turns them back into optional strings to compare with the
            // chosen ones.
            payloads.set(velmar::keys::kMetadataPayloads, true);
            const auto back = tessik::MetadataPayloads::of(
                webp.extractor()
                    .createExtractor(tessik::StreamAccessFactory::fromMemory(file), "WEBP",
                                     payloads)
                    ->metadata()
                    .get());
            EXPECT_EQ(back.icc, chosen.icc);
            EXPECT_EQ(back.exif, chosen.exif);
            EXPECT_EQ(back.xmp, chosen.xmp);
        }
    }
}

TEST(WebPWriterMetadata, WithoutBlocksToWriteTheFileIsTheEncodersOwn) {
    WebPPlugin webp;
    const auto image = pictureWith(allBlocks());
    const auto plain = encode(webp, image, {});
    // "none" writes no blocks, so the file is the plain encoding.
    EXPECT_EQ(encode(webp, image, choosing("none")), plain);
    // Nodes that only say a block is there, as a reader without payloads gives them.
    const auto presence = makeNoise(19, 11, 4, ImageInterpretation::RGB, true);
    // A node created with nullptr as its payload only marks that an ICCP block exists. With
    // nothing to write, "all" gives the plain encoding.
    auto root = tessik::MetadataNodeFactory::create("root", nullptr);
    root->addChild(tessik::MetadataNodeFactory::create("ICCP", nullptr));
    presence->setMetadata(root);
    EXPECT_EQ(encode(webp, presence, choosing("all")), encode(webp, presence, {}));
    // Empty blocks are left out.
    tessik::MetadataPayloads empty;
    // ICC and XMP are set but empty, and EXIF is unset. The comparison with plain rests on
    // makeNoise giving the same pixels for the same arguments.
    empty.icc = "";
    empty.xmp = "";
    EXPECT_EQ(encode(webp, pictureWith(empty), choosing("all")), plain);
}

TEST(WebPWriterMetadata, ExifIsWrittenWithoutTheHeaderSomeFilesPutInFront) {
    WebPPlugin webp;
    tessik::MetadataPayloads blocks;
    // A six-byte "Exif\0\0" prefix sits in front of the block. The expected EXIF chunk is the
    // block without it.
    blocks.exif = std::string("Exif\0\0", 6) + exifWithOrientation(8);
    const auto file = encode(webp, pictureWith(blocks), choosing("exif"));
    tessik::MetadataPayloads expected;
    expected.exif = exifWithOrientation(8);
    EXPECT_EQ(file, muxed(encode(webp, pictureWith(blocks), {}), expected));
}

TEST(WebPWriterMetadata, WebpmuxReadsTheBlocksBack) {
    // VELMAR_WEBPMUX is an empty string when the tool was not found.
    if (std::string(VELMAR_WEBPMUX).empty())
        GTEST_SKIP() << "webpmux not found";
    WebPPlugin webp;
    TempDir dir;
    webp.library->writer
        ->createWriter(pictureWith(allBlocks()), dir.file("out.webp"), "WEBP", choosing("all"))
        ->write();
    const std::pair<const char*, std::string> blocks[] = {
        {"icc", *allBlocks().icc}, {"exif", *allBlocks().exif}, {"xmp", kXmp}};
    for (const auto& [kind, bytes] : blocks) {
        SCOPED_TRACE(kind);
        const std::string out = dir.file(std::string(kind) + ".bin");
        // webpmux -get writes the named chunk to its own file. That file must hold the same bytes
        // as the block, NUL included for XMP.
        ASSERT_TRUE(run(
            fmt::format("{} -get {} {} -o {}", VELMAR_WEBPMUX, kind, dir.file("out.webp"), out)));
        const auto got = readBytes(out);
        EXPECT_EQ(std::string(got.begin(), got.end()), bytes);
    }
}

TEST(WebPWriterMetadata, AnUnknownChoiceIsRefusedWhenTheWriterIsMade) {
    WebPPlugin webp;
    TempDir dir;
    const std::vector<std::uint8_t> precious = {'k', 'e', 'e', 'p'};
    writeBytes(dir.file("existing.webp"), precious);
    const auto image = pictureWith(allBlocks());
    // The message names only the unknown entry, gps, although icc before it is valid.
    const std::string text = "Unknown metadata choice 'gps': use all, none or icc, exif, xmp";
    // The choice is refused in createWriter, before any write. In the path form the existing file
    // must still hold its four bytes afterwards.
    EXPECT_THROW_EXACT(
        webp.library->writer->createWriter(image, std::make_shared<tessik::MemoryStreamAccess>(),
                                           "WEBP", choosing("icc,gps")),
        tessik::Error, text);
    EXPECT_THROW_EXACT(webp.library->writer->createWriter(image, dir.file("existing.webp"), "WEBP",
                                                          choosing("icc,gps")),
                       tessik::Error, text);
    EXPECT_EQ(readBytes(dir.file("existing.webp")), precious);
}

// A stream that counts the writes it takes.
class WriteCountingStream final : public tessik::MemoryStreamAccess {
public:
    // Counts calls, whatever their size, then writes as the memory stream does.
    std::uint64_t write(std::uint64_t count, const void* src) override {
        ++writes;
        return MemoryStreamAccess::write(count, src);
    }
    int writes = 0;
};

TEST(WebPWriterMetadata, WithBlocksTheFileGoesOutInOnePieceOnceAssembled) {
    WebPPlugin webp;
    const auto image = pictureWith(allBlocks());
    const auto plain = std::make_shared<WriteCountingStream>();
    webp.library->writer->createWriter(image, plain, "WEBP", {})->write();
    // Without blocks the encoder's output passes straight through in several writes.
    EXPECT_GT(plain->writes, 1) << "the encoder hands its output over in pieces";
    const auto withBlocks = std::make_shared<WriteCountingStream>();
    webp.library->writer->createWriter(image, withBlocks, "WEBP", choosing("all"))->write();
    // With blocks the assembled file goes out in a single write.
    EXPECT_EQ(withBlocks->writes, 1);
}

TEST(WebPWriterMetadata, ThePathFormReplacesAFileOnlyWithTheWholeNewOne) {
    WebPPlugin webp;
    TempDir dir;
    const std::string existing = dir.file("existing.webp");
    const std::vector<std::uint8_t> precious = {'k', 'e', 'e', 'p'};
    // A picture libwebp refuses: the file stays as it was.
    auto refused = makeNoise(16384, 1, 3, ImageInterpretation::RGB, false);
    refused->setMetadata(allBlocks().toTree());
    writeBytes(existing, precious);
    EXPECT_THROW(
        webp.library->writer->createWriter(refused, existing, "WEBP", choosing("all"))->write(),
        tessik::Error);
    EXPECT_EQ(readBytes(existing), precious);
    // Written, it holds exactly the new file, however long it was before.
    writeBytes(existing, std::vector<std::uint8_t>(100000, 'x'));
    const auto image = pictureWith(allBlocks());
    webp.library->writer->createWriter(image, existing, "WEBP", choosing("all"))->write();
    EXPECT_EQ(readBytes(existing), encode(webp, image, choosing("all")));
}

TEST(WebPWriterMetadata, AFailedWriteCanBeRetriedAsWithoutBlocks) {
    WebPPlugin webp;
    const auto image = pictureWith(allBlocks());
    const auto reference = encode(webp, image, choosing("all"));
    // Each kind of failure is tried, once at the first byte and once after 20 bytes. The stream
    // fails only once and is seekable, as the property test's arguments show.
    for (const auto failure : {FlakyStream::Failure::SHORT, FlakyStream::Failure::THROW}) {
        for (const std::uint64_t budget : {std::uint64_t{0}, std::uint64_t{20}}) {
            SCOPED_TRACE(fmt::format("failure {} after {} bytes", int(failure), budget));
            const auto stream = std::make_shared<FlakyStream>(budget, failure, 1, true);
            const auto writer =
                webp.library->writer->createWriter(image, stream, "WEBP", choosing("all"));
            // writeInit writes nothing that fails; the stream breaks during writeData.
            writer->writeInit();
            if (failure == FlakyStream::Failure::SHORT) {
                // A short write surfaces as an encoding error with the flush message. A throwing
                // stream's own message passes through unchanged.
                EXPECT_THROW_EXACT(writer->writeData(), tessik::Error,
                                   "Error occured during encoding: 'error while flushing bytes'");
            } else {
                EXPECT_THROW_EXACT(writer->writeData(), tessik::Error, "stream broke");
            }
            // The one failure is used up, so the retry succeeds. The stream's final bytes equal
            // the reference, so nothing from the failed attempt remains.
            writer->writeData();
            writer->finish();
            EXPECT_EQ(stream->bytes(), reference);
        }
    }
}

}  // namespace
