// The extractor's metadata scan reads chunk headers only; it must give what the demuxer gives
// for the whole file in memory: the same state, format flags and metadata chunks (at the same
// places), and through the plugin the same children or the same "Error during parsing". The
// layout it reads from the same chunk headers must be what a walk over the whole file in memory
// finds, and the payloads the plugin gives must be the file's bytes there. Checked on the made
// files (and the corpus where present), on every combination of metadata chunks, on files cut
// at every interesting length, on damaged containers and on the fuzzers' saved inputs.
#include "ContainerScan.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <webp/decode.h>
#include <cstdio>
#include <optional>

#include "MeasuredStream.h"
#include "PictureFixtures.h"
#include "RiffChunks.h"
#include "WebPFixtures.h"
#include "WebPSamples.h"
#include "WebPTestSupport.h"
#include "WholeFileLayout.h"
#include "WholeStreamScan.h"
#include "tessik/Error.h"
#include "tessik/FileLayoutExtension.h"
#include "tessik/MemoryStreamAccess.h"
#include "tessik/MetadataPayloads.h"
#include "tessik/StreamAccessFactory.h"
#include "velmar/OptionKeys.h"

using namespace velmar::test;

namespace {

using Bytes = std::vector<std::uint8_t>;

std::string describe(const std::vector<std::string>& names) {
    std::string text;
    for (const auto& name : names)
        text += name + " ";
    return text;
}

std::string describe(const tessik::FileLayout& layout) {
    std::string text = fmt::format("size {} coding '{}' depth {} complete {} animated {} loop {}",
                                   layout.fileSize, layout.coding, layout.bitDepth, layout.complete,
                                   layout.animated, layout.loopCount);
    for (const auto& chunk : layout.chunks)
        text += fmt::format(" [{} {} {}]", chunk.id, chunk.offset, chunk.size);
    for (const auto duration : layout.frameDurations)
        text += fmt::format(" {}ms", duration);
    return text;
}

// The scan's outcome as the view's children, or the parsing error.
std::string expectedOutcome(const WholeStreamScan& reference) {
    return reference.state == WEBP_DEMUX_PARSE_ERROR ? "Error during parsing"
                                                     : describe(reference.metadataChunks);
}

// What the plugin makes of `file` with `options`: the children's names, or the error. With
// the keys asked for, the layout and the payloads are checked against the references.
std::string openThroughThePlugin(const Bytes& file, const WebPPlugin& plugin, bool withKeys,
                                 const tessik::FileLayout& layout) {
    velmar::OptionMap options;
    if (withKeys) {
        options.set(velmar::keys::kMetadataPayloads, true);
        options.set(velmar::keys::kFileLayout, true);
        options.set(velmar::keys::kAnimationFrames, true);
    }
    try {
        auto view = plugin.extractor().createExtractor(
            tessik::StreamAccessFactory::fromMemory(file), "WEBP", options);
        std::vector<std::string> children;
        for (const auto& child : view->metadata()->children())
            children.push_back(child->name());
        if (withKeys) {
            const auto extension = std::dynamic_pointer_cast<tessik::FileLayoutExtension>(
                view->extension(tessik::kFileLayoutExtensionId));
            EXPECT_EQ(describe(extension->layout()), describe(layout));
            // Each payload is the file's bytes at its chunk, as its header sizes it.
            const WholeStreamScan reference = wholeStreamScan(file);
            const auto payloads = tessik::MetadataPayloads::of(view->metadata().get());
            const std::optional<std::string>* got[] = {&payloads.icc, &payloads.exif,
                                                       &payloads.xmp};
            const char* names[] = {"ICCP", "EXIF", "XMP"};
            for (std::size_t i = 0; i < reference.metadataChunks.size(); ++i) {
                const std::uint64_t at = reference.metadataOffsets[i];
                std::string bytes(file.begin() + static_cast<long>(at),
                                  file.begin() + static_cast<long>(at + readLe32(&file[at - 4])));
                if (reference.metadataChunks[i] == "EXIF" && bytes.rfind("Exif", 0) == 0 &&
                    bytes.size() >= 6 && bytes[4] == 0 && bytes[5] == 0) {
                    bytes.erase(0, 6);
                }
                for (int k = 0; k < 3; ++k) {
                    if (reference.metadataChunks[i] == names[k]) {
                        EXPECT_EQ(*got[k], bytes) << names[k];
                    }
                }
            }
        }
        return describe(children);
    } catch (const tessik::Error& error) {
        return error.what();
    }
}

// Both scans of `file` agree, and so does the layout; with `plugin`, the extractor's view
// agrees too.
void expectAgreement(const Bytes& file, const std::string& label,
                     const WebPPlugin* plugin = nullptr) {
    SCOPED_TRACE(label);
    const WholeStreamScan reference = wholeStreamScan(file);
    const tessik::FileLayout layout = wholeFileLayout(file);
    for (const bool withLayout : {false, true}) {
        MeasuredStream stream(file);
        const velmar::webp::ContainerScan scan = velmar::webp::scanContainer(stream, withLayout);
        EXPECT_EQ(scan.state, reference.state);
        EXPECT_EQ(scan.formatFlags, reference.formatFlags);
        std::vector<std::string> names;
        std::vector<std::uint64_t> offsets;
        for (const auto& chunk : scan.metadataChunks) {
            names.push_back(chunk.name);
            offsets.push_back(chunk.offset);
        }
        EXPECT_EQ(describe(names), describe(reference.metadataChunks));
        EXPECT_EQ(offsets, reference.metadataOffsets);
        ASSERT_EQ(scan.layout.has_value(), withLayout);
        if (withLayout) {
            EXPECT_EQ(describe(*scan.layout), describe(layout));
        }
    }
    if (plugin == nullptr)
        return;
    for (const bool withKeys : {false, true}) {
        const std::string outcome = openThroughThePlugin(file, *plugin, withKeys, layout);
        if (outcome == "Problem occured during retrieving image informations")
            continue;  // the header decided before the scan ran
        EXPECT_EQ(outcome, expectedOutcome(reference)) << "with keys " << withKeys;
    }
}

// Lengths at which cutting a file changes what a parser sees: the first bytes, each chunk
// header and the bytes around it, the payload heads, the end.
std::vector<std::size_t> interestingLengths(const Bytes& file) {
    std::vector<std::size_t> lengths;
    for (std::size_t n = 0; n <= 64 && n <= file.size(); ++n)
        lengths.push_back(n);
    std::size_t at = 12;
    while (at + 8 <= file.size()) {
        for (std::size_t delta : {0, 1, 4, 7, 8, 9, 10, 16, 17, 18, 24, 30, 40})
            lengths.push_back(std::min(file.size(), at + delta));
        const std::uint64_t size = readLe32(&file[at + 4]);
        const bool frame = std::equal(file.begin() + static_cast<long>(at),
                                      file.begin() + static_cast<long>(at) + 4, "ANMF");
        at += 8 + (frame ? 16 : size + (size & 1));
        if (at <= file.size()) {
            lengths.push_back(at - 1);
            lengths.push_back(at);
        }
    }
    lengths.push_back(file.size() - std::min<std::size_t>(1, file.size()));
    return lengths;
}

// Small files with every combination of metadata chunks, made with libwebp's mux library:
// payloads of odd and even sizes, over lossless, lossy, lossy-with-alpha and animated images.
std::vector<std::pair<std::string, Bytes>> muxCombinations() {
    EncodeSettings lossyAlpha;
    lossyAlpha.lossless = false;
    lossyAlpha.alpha = true;
    EncodeSettings lossy;
    lossy.lossless = false;
    const std::pair<const char*, Bytes> images[] = {
        {"lossless", makeWebP(12, 10)},
        {"lossy", makeWebP(12, 10, lossy)},
        {"lossy-alpha", makeWebP(12, 10, lossyAlpha)},
        {"animated", makeAnimatedWebP(8, 8, 2)},
    };
    std::vector<std::pair<std::string, Bytes>> files;
    for (const auto& [name, image] : images) {
        for (int subset = 0; subset < 8; ++subset) {
            for (const std::string payload : {"odd", "even"}) {
                MetadataChunks chunks;
                if ((subset & 1) != 0)
                    chunks.iccp = payload + "-icc-profile";
                if ((subset & 2) != 0)
                    chunks.exif = payload + "-exif";
                if ((subset & 4) != 0)
                    chunks.xmp = payload + "-xmp-packet-x";
                files.emplace_back(fmt::format("{} subset {} {}", name, subset, payload),
                                   subset == 0 ? image : withMetadata(image, chunks));
            }
        }
    }
    return files;
}

TEST(ContainerScan, AgreesWithTheWholeFileDemuxerOnTheMadeFiles) {
    WebPPlugin webp;
    for (const auto& name : madeWebPNames()) {
        const Bytes& file = madeWebPBytes(name);
        expectAgreement(file, name, &webp);
        for (std::size_t n : interestingLengths(file))
            expectAgreement(truncated(file, n), fmt::format("{} cut at {}", name, n));
    }
}

TEST(ContainerScan, AgreesWithTheWholeFileDemuxerOnTheCorpus) {
    VELMAR_REQUIRE_CORPUS();
    WebPPlugin webp;
    for (const auto& entry : std::filesystem::directory_iterator(corpusDir())) {
        const Bytes file = readBytes(entry.path().string());
        expectAgreement(file, entry.path().filename().string(), &webp);
        for (std::size_t n : interestingLengths(file))
            expectAgreement(truncated(file, n),
                            fmt::format("{} cut at {}", entry.path().string(), n));
    }
}

TEST(ContainerScan, AgreesOnEveryCombinationOfMetadataChunksCutAnywhere) {
    WebPPlugin webp;
    for (const auto& [name, file] : muxCombinations()) {
        expectAgreement(file, name, &webp);
        for (std::size_t n = 0; n < file.size(); ++n)
            expectAgreement(truncated(file, n), fmt::format("{} cut at {}", name, n));
    }
}

TEST(ContainerScan, AgreesOnFilesMadeWithTheWebpmuxTool) {
    if (std::string(VELMAR_WEBPMUX).empty())
        GTEST_SKIP() << "webpmux not found";
    TempDir dir;
    writeBytes(dir.file("odd"), {'o', 'd', 'd'});
    writeBytes(dir.file("even"), {'e', 'v', 'e', 'n'});
    writeBytes(dir.file("animated.webp"), makeAnimatedWebP(8, 8, 3));
    WebPPlugin webp;
    const char* kinds[] = {"icc", "exif", "xmp"};
    for (const std::string& base :
         {madeWebPFile("made-lossy-128x128.webp"), madeWebPFile("made-lossy-alpha-64x48.webp"),
          dir.file("animated.webp")}) {
        for (int subset = 1; subset < 8; ++subset) {
            std::string current = base;
            for (int kind = 0; kind < 3; ++kind) {
                if ((subset & (1 << kind)) == 0)
                    continue;
                const std::string out = dir.file(fmt::format("{}-{}.webp", subset, kind));
                ASSERT_TRUE(run(fmt::format("{} -set {} {} {} -o {}", VELMAR_WEBPMUX, kinds[kind],
                                            dir.file(kind == 1 ? "even" : "odd"), current, out)));
                current = out;
            }
            const Bytes file = readBytes(current);
            expectAgreement(file, fmt::format("{} with subset {}", base, subset), &webp);
            for (std::size_t n : interestingLengths(file))
                expectAgreement(truncated(file, n), fmt::format("{} cut at {}", current, n));
        }
    }
}

// Each chunk of a file damaged in one way at a time: its size field, its name.
std::vector<std::pair<std::string, Bytes>> damagedContainers(const Bytes& file) {
    std::vector<std::pair<std::string, Bytes>> out;
    const auto put32 = [](Bytes bytes, std::size_t at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
        return bytes;
    };
    const std::uint32_t riff = readLe32(&file[4]);
    for (std::uint32_t size :
         {0u, 4u, 8u, 12u, riff - 1, riff + 1, riff + 100, 0xFFFFFFF6u, 0xFFFFFFF7u, 0xFFFFFFFFu}) {
        out.emplace_back(fmt::format("RIFF size {}", size), put32(file, 4, size));
    }
    for (const auto& chunk : riffChunks(file)) {
        const std::uint32_t size = static_cast<std::uint32_t>(chunk.payload.size());
        for (std::uint32_t wrong :
             {0u, 1u, size - 1, size + 1, size + 16, 0xFFFFFFF6u, 0xFFFFFFF7u, 0xFFFFFFFFu}) {
            out.emplace_back(fmt::format("{} at {} sized {}", chunk.fourcc, chunk.offset, wrong),
                             put32(file, chunk.offset + 4, wrong));
        }
        for (const char* name :
             {"VP8X", "VP8 ", "VP8L", "ALPH", "ANIM", "ANMF", "ICCP", "EXIF", "XMP ", "ZZZZ"}) {
            Bytes renamed = file;
            std::copy(name, name + 4, renamed.begin() + static_cast<long>(chunk.offset));
            out.emplace_back(fmt::format("{} at {} renamed {}", chunk.fourcc, chunk.offset, name),
                             renamed);
        }
        if (chunk.fourcc == "VP8X") {
            for (int flags : {0x00, 0x02, 0x04, 0x08, 0x10, 0x20, 0x3E, 0xFF}) {
                Bytes flagged = file;
                flagged[chunk.offset + 8] = static_cast<std::uint8_t>(flags);
                out.emplace_back(fmt::format("VP8X flags {:#x}", flags), flagged);
            }
        }
    }
    // The chunks from each one on, without their container: what the demuxer takes as a
    // bare bitstream (alpha first, then the image chunk, is one it follows).
    for (const auto& chunk : riffChunks(file)) {
        out.emplace_back(fmt::format("chunks from {} without container", chunk.fourcc),
                         Bytes(file.begin() + static_cast<long>(chunk.offset), file.end()));
    }
    return out;
}

TEST(ContainerScan, AgreesOnDamagedContainers) {
    WebPPlugin webp;
    const std::string text = "This is a text file, not an image.\n";
    const Bytes plain[] = {
        {},
        {'R', 'I', 'F', 'F', 0x10, 0, 0, 0, 'W', 'E'},
        Bytes(text.begin(), text.end()),
        makePng({.width = 16, .height = 16, .samples = rgbPattern(16, 16)}),
        {'A', 'L', 'P', 'H', 2, 0, 0, 0, 0, 0, 'V', 'P', '8', 'L', 5, 0, 0, 0, 0x2F, 0, 0, 0, 0},
    };
    for (const auto& bytes : plain)
        expectAgreement(bytes, fmt::format("{} plain bytes", bytes.size()), &webp);
    // A bare bitstream whose alpha chunk is long enough that the image chunk lies beyond the
    // first bytes: the demuxer follows the chunks to the image's frame header.
    EncodeSettings lossy;
    lossy.lossless = false;
    const RiffChunk image = riffChunks(makeWebP(12, 10, lossy)).back();
    Bytes bare = riffFile({{"ALPH", 0, Bytes(301, 0)}, image});
    bare.erase(bare.begin(), bare.begin() + 12);
    for (std::size_t n = 0; n <= bare.size(); ++n)
        expectAgreement(truncated(bare, n), fmt::format("bare alpha and image cut at {}", n));
    MetadataChunks all = {"icc", "exif", "xmp"};
    EncodeSettings lossyAlpha;
    lossyAlpha.lossless = false;
    lossyAlpha.alpha = true;
    std::vector<Bytes> bases = {
        madeWebPBytes("made-lossy-128x128.webp"),
        withMetadata(makeWebP(64, 48, lossyAlpha), all),
        withMetadata(makeAnimatedWebP(8, 8, 2), all),
        withPaddingChunkBefore(withMetadata(makeWebP(12, 10), all), "EXIF", 33),
    };
    if (hasCorpus())
        bases.push_back(readBytes(corpusFile("test.webp")));
    for (const auto& base : bases) {
        for (const auto& [label, bytes] : damagedContainers(base)) {
            expectAgreement(bytes, label, &webp);
            for (std::size_t n : interestingLengths(bytes))
                expectAgreement(truncated(bytes, n), fmt::format("{} cut at {}", label, n));
        }
    }
}

TEST(ContainerScan, AgreesOnTheFuzzersSavedInputs) {
    WebPPlugin webp;
    std::size_t count = 0;
    for (const char* folder : {VELMAR_FUZZ_DIR "/seeds", VELMAR_FUZZ_DIR "/regressions"}) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
            if (!entry.is_regular_file())
                continue;
            expectAgreement(readBytes(entry.path().string()), entry.path().string(), &webp);
            ++count;
        }
    }
    EXPECT_GT(count, 0u);
}

TEST(ContainerScan, ReadsTheChunkHeadersNotThePayloads) {
    // A small image, a megabyte of unknown chunk, then the EXIF chunk.
    const Bytes file = withPaddingChunkBefore(
        withMetadata(makeWebP(16, 16), {"", "exif-payload", ""}), "EXIF", 1 << 20);
    for (const bool withLayout : {false, true}) {
        MeasuredStream stream(file);
        const auto scan = velmar::webp::scanContainer(stream, withLayout);
        ASSERT_EQ(scan.metadataChunks.size(), 1u);
        EXPECT_EQ(scan.metadataChunks[0].name, "EXIF");
        EXPECT_LT(stream.bytesRead, 1024u) << "of " << file.size();
    }
}

TEST(ContainerScan, OpeningALargeFileReadsItsHeadAndChunkHeadersOnly) {
    // 16 MiB of unknown chunk between a small image and its EXIF chunk.
    const Bytes file = withPaddingChunkBefore(
        withMetadata(makeWebP(16, 16), {"", "exif-payload", ""}), "EXIF", 16 << 20);
    const auto stream = std::make_shared<MeasuredStream>(file);
    WebPPlugin webp;
    const auto view = webp.extractor().createExtractor(stream, "WEBP", velmar::OptionMap());
    ASSERT_EQ(view->metadata()->childCount(), 1u);
    EXPECT_EQ(view->metadata()->children()[0]->name(), "EXIF");
    // The header's one read of 1 MiB, then a few chunk headers.
    EXPECT_LE(stream->bytesRead, (1u << 20) + 1024) << "of " << file.size();
}

// The payload's first byte of the first chunk named `fourcc`.
std::uint8_t firstPayloadByte(const Bytes& file, const std::string& fourcc) {
    for (const auto& chunk : riffChunks(file)) {
        if (chunk.fourcc == fourcc)
            return chunk.payload.at(0);
    }
    throw std::runtime_error("no " + fourcc + " chunk");
}

// The chunks of `file` with `chunk` inserted at `index`.
Bytes withChunkAt(const Bytes& file, std::size_t index, RiffChunk chunk) {
    auto chunks = riffChunks(file);
    chunks.insert(chunks.begin() + static_cast<long>(index), std::move(chunk));
    return riffFile(chunks);
}

bool libwebpDecodes(const Bytes& file) {
    int w = 0, h = 0;
    std::uint8_t* pixels = WebPDecodeRGBA(file.data(), file.size(), &w, &h);
    WebPFree(pixels);
    return pixels != nullptr;
}

TEST(ContainerScan, FindsTheAlphaChunkTheDecoderUses) {
    EncodeSettings lossyAlpha;
    lossyAlpha.lossless = false;
    lossyAlpha.alpha = true;
    const Bytes withAlpha = makeWebP(32, 16, lossyAlpha);  // VP8X, ALPH, VP8
    const std::uint8_t header = firstPayloadByte(withAlpha, "ALPH");
    // An alpha chunk the decoder would refuse (reserved bits set): a file it decodes does not
    // use it.
    const RiffChunk refusedAlpha{"ALPH", 0, {0xC0, 0, 0, 0}};
    const auto chunks = riffChunks(withAlpha);
    Bytes bare;  // the ALPH and VP8 chunks without the container
    for (const auto& chunk : chunks) {
        if (chunk.fourcc == "VP8X")
            continue;
        const Bytes one = riffFile({chunk});
        bare.insert(bare.end(), one.begin() + 12, one.end());
    }

    const struct {
        const char* name;
        Bytes file;
        std::optional<std::uint8_t> expected;
    } cases[] = {
        {"lossy with alpha", withAlpha, header},
        {"with metadata before the image", withMetadata(withAlpha, {"icc", "exif", ""}), header},
        {"a refused alpha chunk before the one used", withChunkAt(withAlpha, 1, refusedAlpha),
         header},
        {"an alpha chunk after the image", withChunkAt(withAlpha, 3, refusedAlpha), header},
        {"a bare stream that starts with ALPH", bare, header},
        {"no container flags: no alpha for the decoder",
         riffFile({chunks.begin() + 1, chunks.end()}), std::nullopt},
        {"lossy without alpha", makeWebP(32, 16, {false, false}), std::nullopt},
        {"lossless with alpha", makeWebP(32, 16, {true, true}), std::nullopt},
        {"cut inside the container header", truncated(withAlpha, 20), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MeasuredStream stream(c.file);
        EXPECT_EQ(velmar::webp::scanContainer(stream).alphaHeader, c.expected);
        if (c.expected) {
            EXPECT_TRUE(libwebpDecodes(c.file)) << "libwebp must decode the case it describes";
        }
    }
}

TEST(ContainerScan, TheCorpusAlphaFilesHaveTheFilterAndMethodTheirNamesSay) {
    VELMAR_REQUIRE_CORPUS();
    int checked = 0;
    for (const auto& name : corpusWebPFiles()) {
        unsigned filter = 0, method = 0;
        if (std::sscanf(name.c_str(), "alpha_filter_%u_method_%u.webp", &filter, &method) != 2)
            continue;
        SCOPED_TRACE(name);
        MeasuredStream stream(readBytes(corpusFile(name)));
        const auto header = velmar::webp::scanContainer(stream).alphaHeader;
        ASSERT_TRUE(header.has_value());
        EXPECT_EQ((*header >> 2) & 3u, filter);
        EXPECT_EQ(*header & 3u, method);
        ++checked;
    }
    EXPECT_EQ(checked, 8);
}

}  // namespace
