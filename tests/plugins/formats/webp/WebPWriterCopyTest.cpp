// "webp.copy_bitstream": the WebP writer copies the coded picture of the WebP file a view reads
// (offered by the extractor under "file.encoded_image") and changes only its metadata chunks,
// as libwebp's mux library does; files the mux library refuses are copied from the chunks the
// decoder reads; a file cut in its image data fails.
#include <gtest/gtest.h>

#include "ExpectThrow.h"
#include "OddWebPFiles.h"
#include "PictureFixtures.h"
#include "RiffChunks.h"
#include "WebPTestSupport.h"
#include "tessik/EncodedImageExtension.h"
#include "tessik/Error.h"
#include "tessik/ImageViewFactory.h"
#include "tessik/MemoryStreamAccess.h"
#include "tessik/MetadataPayloads.h"
#include "tessik/StreamAccessFactory.h"
#include "velmar/OptionKeys.h"

using namespace velmar::test;

namespace {

// The three metadata blocks the photo carries, in the order MetadataChunks takes them: ICC
// profile, EXIF with orientation 6, XMP packet. Other calls pass an empty string to leave a block
// out.
const MetadataChunks kAll = {iccProfile(), exifWithOrientation(6), xmpPacket()};

// A lossy file with alpha and the three metadata chunks.
Bytes photoWithMetadata() {
    // A lossy picture with alpha, so its coded picture is an ALPH chunk plus a VP8 chunk behind a
    // VP8X header, as the chunk list in KeepsChunksOfOtherKinds shows.
    return withMetadata(makeWebP(45, 31, {.lossless = false, .alpha = true}), kAll);
}

// Every view the copy tests write comes from here. Metadata payloads are asked for, so
// MetadataPayloads::of can read the blocks back. Passing false for offerCodedPicture gives a view
// the copy writer refuses at creation.
std::shared_ptr<tessik::ImageView> opened(const WebPPlugin& webp, const Bytes& file,
                                          bool offerCodedPicture = true) {
    velmar::OptionMap options;
    options.set(velmar::keys::kMetadataPayloads, true);
    // Set for every view, including the odd files that FilesTheMuxRefuses... opens through this
    // helper.
    options.set("webp.lenient_container", true);
    // Without this key the view has no encoded-image extension, and asking for it throws, as
    // TheCodedPictureIsOffered... checks.
    if (offerCodedPicture)
        options.set(velmar::keys::kEncodedImage, true);
    return webp.extractor().createExtractor(tessik::StreamAccessFactory::fromMemory(file), "WEBP",
                                            options);
}

// The file the writer makes of `view` with "webp.copy_bitstream" and `metadata` chosen.
Bytes copied(const WebPPlugin& webp, std::shared_ptr<tessik::ImageView> view,
             const char* metadata) {
    velmar::OptionMap options;
    // In copy mode the writer takes the file from the view's encoded-image extension and does not
    // encode the pixels.
    options.set("webp.copy_bitstream", true);
    // A null `metadata` leaves kMetadataWrite unset. KeepsTheFile... shows this writes the same
    // bytes as "none".
    if (metadata != nullptr)
        options.set(velmar::keys::kMetadataWrite, metadata);
    auto stream = std::make_shared<tessik::MemoryStreamAccess>();
    webp.library->writer->createWriter(std::move(view), stream, "WEBP", options)->write();
    // The memory stream holds exactly what write() produced, so callers can compare whole files.
    return stream->bytes();
}

// `body` throws tessik::Error with a message that starts with `start`.
template <typename Body>
void expectErrorStartingWith(Body body, const std::string& start) {
    try {
        body();
        // Reached only when body returns normally. An exception of another type is not caught
        // here, so gtest reports it as a failure of the test.
        ADD_FAILURE() << "no exception";
    } catch (const tessik::Error& error) {
        // Only the prefix is compared because the rest of the message carries sizes. If what() is
        // shorter than `start`, substr returns all of it and the comparison fails. The full text
        // is printed on failure.
        EXPECT_EQ(std::string(error.what()).substr(0, start.size()), start) << error.what();
    }
}

// The payloads of the chunks of `file` that code the picture, in order.
std::vector<Bytes> imageChunks(const Bytes& file) {
    std::vector<Bytes> payloads;
    // Only the picture-coding chunks are kept. VP8X, metadata and unknown chunks are skipped, so
    // two files compare equal here even when their containers differ.
    for (const auto& chunk : riffChunks(file)) {
        if (chunk.fourcc == "ALPH" || chunk.fourcc == "VP8 " || chunk.fourcc == "VP8L")
            payloads.push_back(chunk.payload);
    }
    return payloads;
}

// The file with its `id` chunk removed, as libwebp's mux library makes it.
Bytes withoutChunk(const Bytes& file, const char* id) {
    // The deletion goes through libwebp's mux, so the expected bytes include whatever the mux
    // changes when it reassembles the file, not just the removed chunk.
    return remuxed(
        file, [&](WebPMux* mux) { return WebPMuxDeleteChunk(mux, id) == WEBP_MUX_OK; },
        "mux refused");
}

TEST(WebPWriterCopy, KeepsTheFileAndChangesOnlyTheMetadataChunksAsTheMuxDoes) {
    WebPPlugin webp;
    const Bytes file = photoWithMetadata();
    // Every block kept: the file itself.
    EXPECT_EQ(copied(webp, opened(webp, file), "all"), file);
    // Blocks left out: what the mux makes of the file without their chunks.
    EXPECT_EQ(copied(webp, opened(webp, file), "icc,xmp"), withoutChunk(file, "EXIF"));
    EXPECT_EQ(copied(webp, opened(webp, file), "exif"),
              withoutChunk(withoutChunk(file, "ICCP"), "XMP "));
    // The "none" result is kept as the reference for the unset key on the next line.
    const Bytes none = copied(webp, opened(webp, file), "none");
    EXPECT_EQ(copied(webp, opened(webp, file), nullptr), none);
    // Each nested call removes one chunk and reassembles through the mux, in the order ICCP, EXIF,
    // XMP.
    EXPECT_EQ(none, withoutChunk(withoutChunk(withoutChunk(file, "ICCP"), "EXIF"), "XMP "));
    // Stripping all metadata leaves the ALPH and VP8 payloads byte for byte.
    EXPECT_EQ(imageChunks(none), imageChunks(file));
}

TEST(WebPWriterCopy, ABlockTheViewChangesReplacesItsChunk) {
    WebPPlugin webp;
    const Bytes file = photoWithMetadata();
    // The blocks are read from a separate view, and the file is opened again for writing. Editing
    // this copy changes only the tree handed to withMetadata.
    tessik::MetadataPayloads blocks =
        tessik::MetadataPayloads::of(opened(webp, file)->metadata().get());
    blocks.exif = exifWithOrientation(1);
    blocks.xmp.reset();
    // withMetadata replaces only the metadata tree. The coded picture still comes from the wrapped
    // view's extension, which is why copy mode still works on the wrapped view.
    const Bytes out = copied(
        webp, tessik::ImageViewFactory::withMetadata(opened(webp, file), blocks.toTree()), "all");
    const Bytes expected = remuxed(
        file,
        [](WebPMux* mux) {
            const std::string exif = exifWithOrientation(1);
            // The last argument 1 to WebPMuxSetChunk makes the mux copy the bytes, so `exif` may
            // go out of scope before the file is assembled.
            const WebPData data = {reinterpret_cast<const std::uint8_t*>(exif.data()), exif.size()};
            // && stops at the first failing mux call, so the lambda reports false without trying
            // the deletion.
            return WebPMuxSetChunk(mux, "EXIF", &data, 1) == WEBP_MUX_OK &&
                   WebPMuxDeleteChunk(mux, "XMP ") == WEBP_MUX_OK;
        },
        "mux refused");
    EXPECT_EQ(out, expected);
}

TEST(WebPWriterCopy, AnExifChunkWithItsHeaderStaysAsItIs) {
    // The reader gives EXIF without the "Exif\0\0" header; the block is the same, so the chunk
    // is kept byte for byte.
    WebPPlugin webp;
    // The length 6 is needed. Constructed from the pointer alone, the string would stop at the
    // first NUL and hold only "Exif".
    const std::string withHeader = std::string("Exif\0\0", 6) + exifWithOrientation(3);
    // A file with an EXIF chunk only; the empty strings leave out ICC and XMP.
    const Bytes file = withMetadata(makeWebP(20, 10), {"", withHeader, ""});
    // The reader strips the header, but the block is unchanged, so the writer keeps the chunk with
    // its header instead of rewriting it.
    EXPECT_EQ(copied(webp, opened(webp, file), "all"), file);
}

TEST(WebPWriterCopy, LosslessAndSimpleFilesAreCopiedToo) {
    WebPPlugin webp;
    // One lossless file with alpha and one lossy file without. Neither carries metadata.
    for (const Bytes& file : {makeWebP(30, 20, {.lossless = true, .alpha = true}),
                              makeWebP(30, 20, {.lossless = false})}) {
        EXPECT_EQ(copied(webp, opened(webp, file), "all"), file);
        // With no metadata chunks, "none" has nothing to remove and also gives back the file.
        EXPECT_EQ(copied(webp, opened(webp, file), "none"), file);
        // A view given only an ICC block, in the brace order icc, exif, xmp. The writer must add
        // an ICCP chunk the file did not have.
        const Bytes withIcc =
            copied(webp,
                   tessik::ImageViewFactory::withMetadata(
                       opened(webp, file), tessik::MetadataPayloads{iccProfile(), {}, {}}.toTree()),
                   "all");
        // The expected file is built by the same helper that made photoWithMetadata, with just the
        // ICC block.
        EXPECT_EQ(withIcc, withMetadata(file, {iccProfile(), "", ""}));
    }
}

TEST(WebPWriterCopy, FilesTheMuxRefusesAreCopiedFromTheChunksTheDecoderReads) {
    WebPPlugin webp;
    const Bytes file = photoWithMetadata();
    // Each odd variant is derived from `file`, so its coded picture should match the original's.
    for (const auto& odd : oddWebPFiles(file)) {
        SCOPED_TRACE(odd.name);
        const Bytes out = copied(webp, opened(webp, odd.file), "all");
        // The copy's coded chunks equal those of the well-formed original, so the writer rebuilt
        // the file from the chunks the decoder reads.
        EXPECT_EQ(imageChunks(out), imageChunks(file));
        EXPECT_EQ(libwebpDecode(out, true), libwebpDecode(odd.file, true));
        // What the reader found of the metadata is what the copy holds.
        const auto source = tessik::MetadataPayloads::of(opened(webp, odd.file)->metadata().get());
        const auto copy = tessik::MetadataPayloads::of(opened(webp, out)->metadata().get());
        EXPECT_EQ(copy.icc, source.icc);
        EXPECT_EQ(copy.exif, source.exif);
        EXPECT_EQ(copy.xmp, source.xmp);
    }
}

TEST(WebPWriterCopy, KeepsChunksOfOtherKinds) {
    WebPPlugin webp;
    // Index 1 is the variant carrying unknown chunks, as the trailing comment says.
    const Bytes file = oddWebPFiles(photoWithMetadata())[1].file;  // unknown chunks
    // "none" removes every metadata chunk, yet the unknown ABCD and WXYZ chunks stay after the
    // image chunks.
    const Bytes out = copied(webp, opened(webp, file), "none");
    std::vector<std::string> ids;
    for (const auto& chunk : riffChunks(out))
        ids.push_back(chunk.fourcc);
    // The extra parentheses keep the macro from splitting its arguments at the commas of the
    // braced list.
    EXPECT_EQ(ids, (std::vector<std::string>{"VP8X", "ALPH", "VP8 ", "ABCD", "WXYZ"}));
}

TEST(WebPWriterCopy, AFileCutInItsImageDataFails) {
    WebPPlugin webp;
    // The same picture as photoWithMetadata, without its metadata.
    const Bytes file = makeWebP(45, 31, {.lossless = false, .alpha = true});
    std::size_t imageEnd = 0;
    // A chunk ends 8 header bytes (fourcc and size) plus its payload past its offset. For example,
    // a 500-byte payload at offset 30 ends at 538.
    for (const auto& chunk : riffChunks(file)) {
        if (chunk.fourcc == "VP8 ")
            imageEnd = chunk.offset + 8 + chunk.payload.size();
    }
    // Cutting 40 bytes before that end leaves the VP8 chunk declaring more bytes than the file
    // holds. With the example above, the file is cut at 498.
    const Bytes cut = truncated(file, imageEnd - 40);
    // Opening the cut file succeeds. The error comes only when the bytes are asked for.
    const auto view = opened(webp, cut);
    const auto encoded = std::dynamic_pointer_cast<tessik::EncodedImageExtension>(
        view->extension(tessik::kEncodedImageExtensionId));
    ASSERT_TRUE(encoded);
    expectErrorStartingWith([&] { encoded->fileBytes(); },
                            "Image data ends early: the file holds ");
    // The copy writer reports the same error as fileBytes, so the cut reaches the caller through
    // either path.
    expectErrorStartingWith([&] { copied(webp, view, "all"); },
                            "Image data ends early: the file holds ");
}

TEST(WebPWriterCopy, TheCodedPictureIsOfferedOnlyWhenAskedAndOnlyByAStillFile) {
    WebPPlugin webp;
    const Bytes file = photoWithMetadata();
    const auto asked = opened(webp, file);
    const auto encoded = std::dynamic_pointer_cast<tessik::EncodedImageExtension>(
        asked->extension(tessik::kEncodedImageExtensionId));
    ASSERT_TRUE(encoded);
    EXPECT_EQ(encoded->format(), "WEBP");
    // For an unaltered still file, the offered bytes are the whole file.
    EXPECT_EQ(encoded->fileBytes(), file);
    // Without kEncodedImage, the lookup throws rather than returning null.
    EXPECT_THROW(opened(webp, file, false)->extension(tessik::kEncodedImageExtensionId),
                 tessik::Error);
    velmar::OptionMap animation;
    animation.set(velmar::keys::kEncodedImage, true);
    animation.set(velmar::keys::kAnimationFrames, true);
    const auto animated = webp.extractor().createExtractor(
        tessik::StreamAccessFactory::fromMemory(makeAnimatedWebP(8, 8, 2)), "WEBP", animation);
    // An animated file refuses the extension even when kEncodedImage is asked for.
    EXPECT_THROW(animated->extension(tessik::kEncodedImageExtensionId), tessik::Error);
}

TEST(WebPWriterCopy, AViewWithoutACodedPictureIsRefusedAtCreation) {
    WebPPlugin webp;
    const Bytes file = photoWithMetadata();
    // One view opened without the offer, and one plain in-memory copy of an offering view. Neither
    // can give the coded picture.
    for (const auto& view :
         {opened(webp, file, false), tessik::ImageViewFactory::copyInMemory(opened(webp, file))}) {
        velmar::OptionMap options;
        options.set("webp.copy_bitstream", true);
        // The refusal happens at createWriter, before any write.
        EXPECT_THROW_EXACT(
            webp.library->writer->createWriter(view, std::make_shared<tessik::MemoryStreamAccess>(),
                                               "WEBP", options),
            tessik::Error,
            "webp.copy_bitstream needs a view of a still WebP file whose reader offers its coded "
            "picture (file.encoded_image)");
    }
    // False is the writer as without the key: it encodes.
    velmar::OptionMap off;
    off.set("webp.copy_bitstream", false);
    auto stream = std::make_shared<tessik::MemoryStreamAccess>();
    webp.library->writer->createWriter(opened(webp, file), stream, "WEBP", off)->write();
    // Writing without copy mode re-encodes. The first chunk is VP8L, so the default output is
    // lossless with no VP8X header in front.
    EXPECT_NE(stream->bytes(), file);
    EXPECT_EQ(riffChunks(stream->bytes()).front().fourcc, "VP8L");
}

}  // namespace
