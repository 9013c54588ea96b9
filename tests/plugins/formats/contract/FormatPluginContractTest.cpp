// One contract, run over every format plugin loaded as the host loads it: identity, the
// refusal of another format's name and of another format's bytes, a round trip of pictures
// through its writer and extractor, metadata blocks in and out, the file layout it reports,
// the exported symbols, the libraries it says it runs with, and setLogLevel. A plugin joins by
// a row of kContracts. A plugin that reads its format and writes none (no writer plugin
// object) gives its row a maker of files of its format, which stands for the writer.
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "ExpectThrow.h"
#include "GifFixtures.h"
#include "PictureFixtures.h"
#include "PluginFiles.h"
#include "RuntimeLibraryVersions.h"
#include "WebPFixtures.h"
#include "tessik/Error.h"
#include "tessik/FileLayoutExtension.h"
#include "tessik/ImageViewFactory.h"
#include "tessik/MemoryStreamAccess.h"
#include "tessik/MetadataPayloads.h"
#include "tessik/StreamAccessFactory.h"
#include "velmar/Exceptions.h"
#include "velmar/LibraryVersions.h"
#include "velmar/OptionKeys.h"
#include "velmar/PluginIdentityNote.h"
#include "velmar/PluginLoader.h"

using namespace velmar::test;

namespace {

// A file a test makes of a format a plugin only reads, and what reading it gives back: its
// pixels (as many samples as the picture had) and its metadata blocks.
struct MadeFile {
    std::vector<std::uint8_t> file;
    std::vector<std::uint8_t> pixels;
};
// Makes a file of `pixels` (w x h, `channels` samples as pattern() makes them) holding `blocks`.
using MakeFile = MadeFile (*)(const std::vector<std::uint8_t>& pixels, std::uint64_t w,
                              std::uint64_t h, std::uint32_t channels,
                              const tessik::MetadataPayloads& blocks);

// What a format plugin promises.
struct Contract {
    const char* target;   // the CMake target of the library
    const char* name;     // plugin name
    const char* version;  // plugin version
    std::unordered_set<std::string> extractorFormats;
    std::unordered_set<std::string> writerFormats;
    // The extensions each plugin object maps, lower case, to one of its formats.
    std::unordered_map<std::string, std::string> extractorExtensions;
    std::unordered_map<std::string, std::string> writerExtensions;
    // A round trip: pictures of these channel counts (1 grey, 2 grey and alpha, 3 RGB,
    // 4 RGBA) written in `format` with `options` read back with at most `tolerance` of mean
    // absolute difference per sample (0: exactly).
    std::string format;
    std::vector<std::uint32_t> channels;
    velmar::OptionMap options;
    double tolerance;
    // The metadata blocks the format carries through a round trip.
    bool icc, exif, xmp;
    // The extractor offers the file layout ("file.layout").
    bool layout;
    // The libraries the plugin says it runs with (velmar_library_versions), each with the
    // version it gives when this test asks it; null for a plugin that names none.
    std::vector<velmar::LibraryVersion> (*libraries)() = nullptr;
    // For a plugin without a writer (writerFormats empty): how its files are made.
    MakeFile makeFile = nullptr;
    // The XMP packet of the metadata test; empty: one holding a NUL byte.
    std::string xmpPacket = {};
};

Contract webp() {
    velmar::OptionMap lossless;
    lossless.set("lossless", true);
    return {"velmar-WebP",
            "Tarsine",
            "2.2.0",
            {"WEBP"},
            {"WEBP"},
            {{"webp", "WEBP"}},
            {{"webp", "WEBP"}},
            "WEBP",
            {3, 4},
            lossless,
            0.0,
            true,
            true,
            true,
            true,
            &webpLibraryVersions};
}

// Netpbm files hold no metadata: the metadata test has nothing to carry.
Contract netpbm() {
    return {"velmar-PNM",
            "netpbm_plugin",
            "1.0.0",
            {"PGM", "PPM", "PAM"},
            {"PGM", "PPM", "PAM", "RAW"},
            {{"pgm", "PGM"}, {"ppm", "PPM"}, {"pam", "PAM"}, {"pnm", "PPM"}},
            {{"pgm", "PGM"}, {"ppm", "PPM"}, {"pam", "PAM"}, {"raw", "RAW"}},
            "PAM",
            {1, 2, 3, 4},
            {},
            0.0,
            false,
            false,
            false,
            true};
}

// Lossy at its default quality (75): a few levels off on average for the smooth pattern.
Contract jpeg() {
    const std::unordered_map<std::string, std::string> extensions = {
        {"jpg", "JPEG"}, {"jpeg", "JPEG"}, {"jpe", "JPEG"}};
    return {"velmar-JPEG", "jpeg_plugin",
            "1.0.0",       {"JPEG"},
            {"JPEG"},      extensions,
            extensions,    "JPEG",
            {1, 3},        {},
            3.0,           true,
            true,          true,
            true,          &jpegLibraryVersions};
}

Contract png() {
    return {"velmar-PNG",
            "png_plugin",
            "1.0.0",
            {"PNG"},
            {"PNG"},
            {{"png", "PNG"}},
            {{"png", "PNG"}},
            "PNG",
            {1, 2, 3, 4},
            {},
            0.0,
            true,
            true,
            true,
            true,
            &pngLibraryVersions};
}

// A GIF of the picture: its colours made one of 252 (6 levels of red and blue, 7 of green),
// alpha below 128 made the transparent colour (index 252, there when the picture has alpha);
// the ICC profile and XMP packet in their application extensions. giflib writes it.
MadeFile makeGif(const std::vector<std::uint8_t>& pixels, std::uint64_t w, std::uint64_t h,
                 std::uint32_t channels, const tessik::MetadataPayloads& blocks) {
    const auto level = [](std::uint8_t value, int steps) {
        const int index = (value * steps + 127) / 255;
        return std::pair{index, static_cast<std::uint8_t>(index * 255 / steps)};
    };
    velmar::test::GifFile gif;
    gif.width = static_cast<std::uint16_t>(w);
    gif.height = static_cast<std::uint16_t>(h);
    for (int r = 0; r < 6; ++r) {
        for (int g = 0; g < 7; ++g) {
            for (int b = 0; b < 6; ++b) {
                gif.colours.push_back({static_cast<std::uint8_t>(r * 51),
                                       static_cast<std::uint8_t>(g * 255 / 6),
                                       static_cast<std::uint8_t>(b * 51)});
            }
        }
    }
    constexpr int kTransparent = 252;
    velmar::test::GifImage image = velmar::test::gifImage(gif.width, gif.height, 1);
    image.transparent = channels == 4 ? kTransparent : -1;
    MadeFile made;
    for (std::uint64_t i = 0; i < w * h; ++i) {
        const std::uint8_t* p = &pixels[i * channels];
        const auto [r, red] = level(p[0], 5);
        const auto [g, green] = level(p[1], 6);
        const auto [b, blue] = level(p[2], 5);
        const bool clear = channels == 4 && p[3] < 128;
        image.indices[i] = static_cast<std::uint8_t>(clear ? kTransparent : (r * 7 + g) * 6 + b);
        const std::uint8_t shown[] = {
            clear ? std::uint8_t{0} : red, clear ? std::uint8_t{0} : green,
            clear ? std::uint8_t{0} : blue, clear ? std::uint8_t{0} : std::uint8_t{255}};
        made.pixels.insert(made.pixels.end(), shown, shown + channels);
    }
    gif.images = {image};
    gif.icc = blocks.icc.value_or("");
    gif.xmp = blocks.xmp.value_or("");
    made.file = velmar::test::makeGif(gif);
    return made;
}

// Reads GIF and writes none; its XMP is stored as raw bytes that a NUL would end.
Contract gif() {
    return {"velmar-GIF", "gif_plugin",
            "1.0.0",      {"GIF"},
            {},           {{"gif", "GIF"}},
            {},           "GIF",
            {3, 4},       {},
            0.0,          true,
            false,        true,
            true,         &gifLibraryVersions,
            makeGif,      "<x:xmpmeta xmlns:x='adobe:ns:meta/'>gif</x:xmpmeta>"};
}

std::vector<Contract> contracts() {
    return {webp(), png(), jpeg(), netpbm(), gif()};
}

void PrintTo(const Contract& contract, std::ostream* out) {
    *out << contract.target;
}

// A picture of `channels` samples that lossy coding keeps close: smooth gradients, with
// alpha where it has alpha.
std::vector<std::uint8_t> pattern(std::uint64_t width, std::uint64_t height,
                                  std::uint32_t channels) {
    std::vector<std::uint8_t> pixels(width * height * channels);
    for (std::uint64_t y = 0; y < height; ++y) {
        for (std::uint64_t x = 0; x < width; ++x) {
            std::uint8_t* p = &pixels[(y * width + x) * channels];
            const auto r = static_cast<std::uint8_t>(x * 255 / (width - 1));
            const auto g = static_cast<std::uint8_t>(y * 255 / (height - 1));
            const auto b = static_cast<std::uint8_t>((x + y) * 127 / (width + height));
            const std::uint8_t samples[] = {r, g, b};
            const bool alpha = channels == 2 || channels == 4;
            const std::uint32_t colour = alpha ? channels - 1 : channels;
            for (std::uint32_t c = 0; c < colour; ++c)
                p[c] = samples[c];
            if (alpha)
                p[colour] = static_cast<std::uint8_t>(255 - x * 2);
        }
    }
    return pixels;
}

std::shared_ptr<tessik::ImageView> viewOf(std::vector<std::uint8_t>& pixels, std::uint64_t width,
                                          std::uint64_t height, std::uint32_t channels) {
    const tessik::DataType type(tessik::PrimitiveTypeId::UNSIGNED_INTEGER, channels, 8);
    auto view =
        tessik::ImageViewFactory::fromBuffer({width, height}, type, pixels.data(), pixels.size());
    auto properties = tessik::ImageProperties::fromDataType(type);
    properties->imageInfo().setInterpretation(
        channels >= 3 ? tessik::ImageInterpretation::RGB : tessik::ImageInterpretation::GRAYSCALE);
    properties->imageInfo().setAlpha(channels == 2 || channels == 4);
    view->setProperties(properties);
    return view;
}

class FormatPluginContract : public ::testing::TestWithParam<Contract> {
protected:
    void SetUp() override { library = loader.load(pluginPath(GetParam().target)); }

    velmar::ExtractorPlugin& extractor() const { return *library->extractor; }
    velmar::WriterPlugin& writer() const { return *library->writer; }
    bool hasWriter() const { return library->writer != nullptr; }

    // `view` written in the contract's format, into memory.
    std::vector<std::uint8_t> encode(std::shared_ptr<tessik::View> view,
                                     velmar::OptionMap options) const {
        const auto stream = std::make_shared<tessik::MemoryStreamAccess>();
        writer().createWriter(std::move(view), stream, GetParam().format, options)->write();
        return stream->bytes();
    }

    // A file of the contract's format holding `pixels` (and `blocks`, asked to be written):
    // written by the plugin's writer, or made by the contract's maker for a plugin without one.
    MadeFile fileOf(std::vector<std::uint8_t> pixels, std::uint64_t w, std::uint64_t h,
                    std::uint32_t channels, const tessik::MetadataPayloads& blocks = {}) const {
        const Contract& c = GetParam();
        if (!hasWriter())
            return c.makeFile(pixels, w, h, channels, blocks);
        const auto view = viewOf(pixels, w, h, channels);
        velmar::OptionMap options = c.options;
        if (blocks.icc || blocks.exif || blocks.xmp) {
            view->setMetadata(blocks.toTree());
            options.set(velmar::keys::kMetadataWrite, "all");
        }
        MadeFile made{encode(view, options), {}};
        made.pixels = std::move(pixels);
        return made;
    }

    std::shared_ptr<tessik::ImageView> decode(std::vector<std::uint8_t> file,
                                              const velmar::OptionMap& options = {}) const {
        return extractor().createExtractor(tessik::RandomAccessFactory::fromMemory(std::move(file)),
                                           GetParam().format, options);
    }

    velmar::PluginLoader loader;
    std::shared_ptr<const velmar::PluginLibrary> library;
};

TEST_P(FormatPluginContract, AnswersItsIdentityFromBothObjects) {
    const Contract& c = GetParam();
    ASSERT_NE(library->extractor, nullptr);
    // A writer exactly when the contract says it writes formats.
    ASSERT_EQ(library->writer != nullptr, !c.writerFormats.empty());
    EXPECT_EQ(library->protocol, nullptr);
    std::vector<const velmar::FormatPlugin*> objects = {library->extractor.get()};
    if (hasWriter())
        objects.push_back(library->writer.get());
    for (const velmar::FormatPlugin* plugin : objects) {
        EXPECT_EQ(plugin->apiVersion(), 2);
        EXPECT_EQ(plugin->name(), c.name);
        EXPECT_EQ(plugin->version(), velmar::PluginVersion(c.version));
    }
    EXPECT_EQ(extractor().formats(), c.extractorFormats);
    EXPECT_EQ(extractor().extensions(), c.extractorExtensions);
    // Every extension is lower case and names a format of its object.
    for (const auto& [extension, format] : extractor().extensions()) {
        EXPECT_EQ(extension, fmt::format("{}", extension));
        EXPECT_TRUE(std::none_of(extension.begin(), extension.end(), ::isupper)) << extension;
        EXPECT_EQ(extractor().formats().count(format), 1u) << extension;
    }
    if (!hasWriter()) {
        EXPECT_NE(c.makeFile, nullptr) << "a plugin without a writer needs a maker of files";
        return;
    }
    EXPECT_EQ(writer().formats(), c.writerFormats);
    EXPECT_EQ(writer().extensions(), c.writerExtensions);
    for (const auto& [extension, format] : writer().extensions())
        EXPECT_EQ(writer().formats().count(format), 1u) << extension;
}

TEST_P(FormatPluginContract, RefusesAnotherFormatNameBeforeTouchingAnything) {
    const Contract& c = GetParam();
    const std::string message = fmt::format("Format OTHER not supported by the plugin {}", c.name);
    EXPECT_THROW_EXACT(extractor().createExtractor("/nonexistent/file", "OTHER", {}),
                       velmar::UnsupportedFormat, message);
    if (!hasWriter())
        return;
    std::vector<std::uint8_t> pixels = pattern(4, 4, 3);
    EXPECT_THROW_EXACT(
        writer().createWriter(viewOf(pixels, 4, 4, 3), "/nonexistent/dir/out", "OTHER", {}),
        velmar::UnsupportedFormat, message);
}

// Another format's bytes, text, nothing, and a file of its own format cut after its first
// bytes: each refused with tessik::Error, at opening or at the latest when read.
TEST_P(FormatPluginContract, RefusesBytesThatAreNotItsFormat) {
    const Contract& c = GetParam();
    const std::vector<std::uint8_t> own =
        fileOf(pattern(16, 8, c.channels.front()), 16, 8, c.channels.front()).file;
    const std::vector<std::vector<std::uint8_t>> files = {
        c.format == "WEBP" ? std::vector<std::uint8_t>{0x89, 'P', 'N', 'G', '\r', '\n', 26, '\n'}
                           : makeWebP(8, 8),
        {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '\n'},
        {},
        std::vector<std::uint8_t>(own.begin(), own.begin() + std::min<std::size_t>(own.size(), 6)),
    };
    for (const auto& file : files) {
        SCOPED_TRACE(file.size());
        EXPECT_THROW(
            {
                const auto image = decode(file);
                std::vector<std::uint8_t> out(image->byteCount());
                image->readRegion(tessik::RegionX::createFullRegion(image->shape()), out.data());
            },
            tessik::Error);
    }
}

TEST_P(FormatPluginContract, GivesBackWhatItsWriterWrote) {
    const Contract& c = GetParam();
    for (const std::uint32_t channels : c.channels) {
        SCOPED_TRACE(channels);
        const std::uint64_t width = 37, height = 23;
        const MadeFile made = fileOf(pattern(width, height, channels), width, height, channels);
        const std::vector<std::uint8_t>& pixels = made.pixels;
        const auto image = decode(made.file);
        ASSERT_EQ(image->shape(), (tessik::VectorX{width, height}));
        ASSERT_EQ(image->dataType().elementCount(), channels);
        std::vector<std::uint8_t> back(pixels.size());
        image->readRegion(tessik::RegionX::createFullRegion(image->shape()), back.data());
        double difference = 0;
        for (std::size_t i = 0; i < pixels.size(); ++i)
            difference += std::abs(int{pixels[i]} - int{back[i]});
        EXPECT_LE(difference / static_cast<double>(pixels.size()), c.tolerance);
        // A region reads as the same part of the whole.
        std::vector<std::uint8_t> part(5 * 4 * channels);
        image->readRegion(tessik::RegionX({3, 17}, {5, 4}), part.data());
        for (std::uint64_t row = 0; row < 4; ++row) {
            EXPECT_TRUE(
                std::equal(part.begin() + static_cast<long>(row * 5 * channels),
                           part.begin() + static_cast<long>((row + 1) * 5 * channels),
                           back.begin() + static_cast<long>(((17 + row) * width + 3) * channels)));
        }
    }
}

// The blocks a host asks to write come back, byte for byte, to a host that asks for them;
// without the keys, nothing is written and nodes carry no bytes.
TEST_P(FormatPluginContract, CarriesMetadataBlocksOnlyWhenAsked) {
    const Contract& c = GetParam();
    if (!c.icc && !c.exif && !c.xmp)
        GTEST_SKIP() << c.target << " carries no metadata";
    const std::uint32_t channels = c.channels.back();
    std::vector<std::uint8_t> pixels = pattern(16, 16, channels);
    tessik::MetadataPayloads blocks;
    if (c.icc)
        blocks.icc = std::string(iccProfile());
    if (c.exif)
        blocks.exif = exifWithOrientation(6);
    if (c.xmp) {
        blocks.xmp = c.xmpPacket.empty()
                         ? std::string("<x:xmpmeta xmlns:x='adobe:ns:meta/'>\0</x:xmpmeta>", 48)
                         : c.xmpPacket;
    }
    velmar::OptionMap payloads;
    payloads.set(velmar::keys::kMetadataPayloads, true);
    if (!hasWriter()) {
        // The blocks of a file of its format, read back byte for byte when asked for, their
        // presence only otherwise; a file without them has none.
        const std::vector<std::uint8_t> file = fileOf(pixels, 16, 16, channels, blocks).file;
        const auto back = tessik::MetadataPayloads::of(decode(file, payloads)->metadata().get());
        EXPECT_EQ(back.icc, blocks.icc);
        EXPECT_EQ(back.exif, blocks.exif);
        EXPECT_EQ(back.xmp, blocks.xmp);
        const auto presence = decode(file);
        EXPECT_EQ(presence->metadata()->childCount(), (c.icc ? 1u : 0u) + (c.xmp ? 1u : 0u));
        for (const auto& node : presence->metadata()->children())
            EXPECT_EQ(node->value(), nullptr) << node->name();
        EXPECT_EQ(decode(fileOf(pixels, 16, 16, channels).file, payloads)->metadata()->childCount(),
                  0u);
        return;
    }
    const auto view = viewOf(pixels, 16, 16, channels);
    view->setMetadata(blocks.toTree());

    velmar::OptionMap writeAll = c.options;
    writeAll.set(velmar::keys::kMetadataWrite, "all");
    const auto back =
        tessik::MetadataPayloads::of(decode(encode(view, writeAll), payloads)->metadata().get());
    EXPECT_EQ(back.icc, blocks.icc);
    EXPECT_EQ(back.exif, blocks.exif);
    EXPECT_EQ(back.xmp, blocks.xmp);

    const auto plain = decode(encode(view, c.options), payloads);
    EXPECT_EQ(plain->metadata()->childCount(), 0u);
    const auto presence = decode(encode(view, writeAll));
    for (const auto& node : presence->metadata()->children())
        EXPECT_EQ(node->value(), nullptr) << node->name();
}

TEST_P(FormatPluginContract, ReportsTheFileLayoutOnlyWhenAsked) {
    const Contract& c = GetParam();
    const std::vector<std::uint8_t> file =
        fileOf(pattern(16, 16, c.channels.front()), 16, 16, c.channels.front()).file;
    EXPECT_THROW(decode(file)->extension(tessik::kFileLayoutExtensionId), tessik::Error);
    if (!c.layout)
        GTEST_SKIP() << c.target << " reports no layout";
    velmar::OptionMap options;
    options.set(velmar::keys::kFileLayout, true);
    const auto extension = std::dynamic_pointer_cast<tessik::FileLayoutExtension>(
        decode(file, options)->extension(tessik::kFileLayoutExtensionId));
    ASSERT_NE(extension, nullptr);
    const tessik::FileLayout& layout = extension->layout();
    EXPECT_EQ(layout.fileSize, file.size());
    EXPECT_TRUE(layout.complete);
    EXPECT_FALSE(layout.chunks.empty());
    EXPECT_FALSE(layout.coding.empty());
    EXPECT_EQ(layout.frameCount(), 1u);
    for (const auto& chunk : layout.chunks)
        EXPECT_LE(chunk.offset + chunk.size, file.size()) << chunk.id;
}

// What the library says it offers before it is loaded is what its objects offer once it is.
TEST_P(FormatPluginContract, CarriesItsIdentityReadableBeforeLoading) {
    const auto note = velmar::PluginIdentityNote::read(pluginPath(GetParam().target));
    ASSERT_TRUE(note);
    EXPECT_EQ(note->name, extractor().name());
    EXPECT_EQ(note->version, extractor().version().toString());
    EXPECT_TRUE(note->extractor);
    EXPECT_EQ(note->writer, hasWriter());
    EXPECT_FALSE(note->protocol);
    EXPECT_EQ(note->extractorFormats, extractor().formats());
    EXPECT_EQ(note->extractorExtensions, extractor().extensions());
    if (hasWriter()) {
        EXPECT_EQ(note->writerFormats, writer().formats());
        EXPECT_EQ(note->writerExtensions, writer().extensions());
    } else {
        EXPECT_TRUE(note->writerFormats.empty());
        EXPECT_TRUE(note->writerExtensions.empty());
    }
}

// Its plugin objects, and the libraries it runs with where it names them.
TEST_P(FormatPluginContract, ExportsNothingButItsPluginObjects) {
    std::vector<DynamicSymbol> expected = {{'D', "velmar_extractor_plugin"}};
    if (GetParam().libraries != nullptr)
        expected.push_back({'D', "velmar_library_versions"});
    if (hasWriter())
        expected.push_back({'D', "velmar_writer_plugin"});
    EXPECT_EQ(definedDynamicSymbols(pluginPath(GetParam().target)), expected);
}

// Each library as it answers when asked at run time, not as the plugin's headers said.
TEST_P(FormatPluginContract, NamesTheLibrariesItRunsWithAtTheirRunTimeVersions) {
    const auto libraries = GetParam().libraries;
    EXPECT_EQ(loader.libraryVersions(),
              libraries != nullptr ? libraries() : std::vector<velmar::LibraryVersion>{});
}

// A level outside 0 to 6 is refused and leaves no logger behind, so a valid level after it
// still makes one; later calls change nothing and never throw.
TEST_P(FormatPluginContract, SetLogLevelRefusesLevelsOutsideZeroToSix) {
    EXPECT_THROW_EXACT(extractor().setLogLevel(7), tessik::Error, "unsupported log level");
    if (hasWriter()) {
        EXPECT_THROW_EXACT(writer().setLogLevel(-1), tessik::Error, "unsupported log level");
        EXPECT_NO_THROW(writer().setLogLevel(0));
    } else {
        EXPECT_THROW_EXACT(extractor().setLogLevel(-1), tessik::Error, "unsupported log level");
        EXPECT_NO_THROW(extractor().setLogLevel(0));
    }
    EXPECT_NO_THROW(extractor().setLogLevel(6));
}

INSTANTIATE_TEST_SUITE_P(EveryFormatPlugin, FormatPluginContract, ::testing::ValuesIn(contracts()),
                         [](const auto& test) {
                             std::string name = test.param.target;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

}  // namespace
