// Every refusal of the writer, with its exact type and text; a refused writer leaves the
// file at its path as it was.
#include <fmt/format.h>
#include <sys/resource.h>
#include <cmath>
#include <cstring>
#include <functional>

#include "ExpectThrow.h"
#include "ProcessHelpers.h"
#include "TestImages.h"
#include "WebPTestSupport.h"
#include "tessik/Error.h"
#include "tessik/MemoryStreamAccess.h"
#include "tessik/StreamAccessFactory.h"
#include "velmar/Exceptions.h"

using namespace velmar::test;
using tessik::ImageInterpretation;

namespace {

// These texts are matched exactly, with each bound explained inside the message.
constexpr const char* kQualityText =
    "Quality should be between 0 (lossy: smallest, lossless: fastest) and 100 (lossy: largest, "
    "lossless: slowest/best)";
constexpr const char* kMethodText = "Method should be between 0 (fast) and 6 (slower-better)";
constexpr const char* kAlphaQualityText =
    "Alpha quality should be between 0 (smallest size) and 100 (lossless)";

// The default is a 4 x 4 RGB noise image. The refusal tables pass zero or 16384 for a side to
// reach the size checks.
std::shared_ptr<tessik::ImageView> rgb(std::uint64_t w = 4, std::uint64_t h = 4) {
    return makeNoise(w, h, 3, ImageInterpretation::RGB, false);
}

// A 2-D image that says it cannot be read.
class UnreadableImage final : public tessik::ImageView {
public:
    // Any extension lookup throws, so the writer cannot get anything from an extension here.
    std::shared_ptr<tessik::Extension> extension(std::uint64_t) const override {
        throw tessik::Error("none");
    }
    // No READ capability, which is what leads to "Image is not readable".
    tessik::FlagSet<tessik::ImageCapability> capabilities() const override { return {}; }
    const tessik::VectorX& shape() const override { return m_shape; }
    tessik::DataType dataType() const override {
        return tessik::DataType(tessik::DataTypeId::UINT8X3);
    }
    std::shared_ptr<const tessik::ImageProperties> properties() const override {
        return tessik::ImageProperties::fromDataType(dataType());
    }
    std::shared_ptr<tessik::MetadataNode> metadata() const override { return nullptr; }

private:
    tessik::VectorX m_shape{4, 4};
};

// A multi-image view rather than an ImageView. It has READ but zero images, and the writer refuses
// it by its type.
class EmptyStack final : public tessik::MultiImageView {
public:
    std::shared_ptr<tessik::Extension> extension(std::uint64_t) const override {
        throw tessik::Error("none");
    }
    tessik::FlagSet<tessik::MultiImageCapability> capabilities() const override {
        return tessik::MultiImageCapability::READ;
    }
    std::uint64_t imageCount() const override { return 0; }
    std::shared_ptr<tessik::ImageView> image(std::uint64_t) const override { return nullptr; }
};

std::shared_ptr<tessik::ImageView> volume() {
    auto image =
        tessik::ImageViewFactory::allocate({4, 4, 3}, tessik::DataType(tessik::DataTypeId::UINT8));
    auto properties = tessik::ImageProperties::fromDataType(image->dataType());
    properties->imageInfo().setAxesInterpretation(tessik::ImageTypeId::VOLUME);
    image->setProperties(properties);
    return image;
}

std::shared_ptr<tessik::ImageView> ofType(tessik::DataTypeId id,
                                          ImageInterpretation interpretation) {
    auto image = tessik::ImageViewFactory::allocate({4, 4}, tessik::DataType(id));
    auto properties = tessik::ImageProperties::fromDataType(image->dataType());
    properties->imageInfo().setInterpretation(interpretation);
    image->setProperties(properties);
    return image;
}

// The two overloads keep the literal's type. option("method", 2.5) stores a double, which the
// writer refuses as the wrong kind for an integer key.
velmar::OptionMap option(const char* key, double value) {
    velmar::OptionMap options;
    options.set(key, value);
    return options;
}
velmar::OptionMap option(const char* key, int value) {
    velmar::OptionMap options;
    options.set(key, value);
    return options;
}

// `why` names the trace. `expect` runs a call and checks the exception it must throw.
struct Refusal {
    const char* why;
    std::shared_ptr<tessik::View> view;
    velmar::OptionMap options;
    std::function<void(const std::function<void()>&)> expect;
};

template <typename E>
std::function<void(const std::function<void()>&)> throws(std::string message) {
    // The message is captured by value, so the returned checker stays valid after `throws`
    // returns.
    return [message](const std::function<void()>& call) { EXPECT_THROW_EXACT(call(), E, message); };
}

std::vector<Refusal> refusals() {
    // NaN is among the qualities that must be refused, alongside values just past each end.
    const double nan = std::nan("");
    return {
        {"a view that is not an image",
         std::make_shared<EmptyStack>(),
         {},
         throws<tessik::Error>("Unsupported view type")},
        {"a null view", nullptr, {}, throws<tessik::Error>("Unsupported view type")},
        {"an unreadable 2-D image",
         std::make_shared<UnreadableImage>(),
         {},
         throws<tessik::Error>("Image is not readable")},
        {"a volume without channel axis",
         volume(),
         {},
         throws<tessik::Error>("Unsupported image dimension")},
        {"16-bit grey",
         ofType(tessik::DataTypeId::UINT16, ImageInterpretation::GRAYSCALE),
         {},
         throws<velmar::UnsupportedFormat>("Unsupported data type UINT16")},
        {"signed 8-bit",
         ofType(tessik::DataTypeId::INT8, ImageInterpretation::GRAYSCALE),
         {},
         throws<velmar::UnsupportedFormat>("Unsupported data type INT8")},
        {"five channels",
         ofType(static_cast<tessik::DataTypeId>(0x10508), ImageInterpretation::RGB),
         {},
         throws<velmar::UnsupportedFormat>("Unsupported data type UINT8x5")},
        {"32-bit float",
         ofType(tessik::DataTypeId::FLOAT32, ImageInterpretation::GRAYSCALE),
         {},
         throws<velmar::UnsupportedFormat>("Unsupported data type FLOAT32")},
        {"three channels without interpretation",
         ofType(tessik::DataTypeId::UINT8X3, ImageInterpretation::UNKNOWN),
         {},
         throws<tessik::Error>("Cannot determine colorspace to apply")},
        {"quality above 100", rgb(), option("quality", 100.5), throws<tessik::Error>(kQualityText)},
        {"quality below 0", rgb(), option("quality", -1.0), throws<tessik::Error>(kQualityText)},
        {"quality NaN", rgb(), option("quality", nan), throws<tessik::Error>(kQualityText)},
        {"method 7", rgb(), option("method", 7), throws<tessik::Error>(kMethodText)},
        {"method -1", rgb(), option("method", -1), throws<tessik::Error>(kMethodText)},
        {"alpha quality 101", rgb(), option("alpha_quality", 101),
         throws<tessik::Error>(kAlphaQualityText)},
        {"alpha quality -1", rgb(), option("alpha_quality", -1),
         throws<tessik::Error>(kAlphaQualityText)},
        {"method of the wrong kind", rgb(), option("method", 2.5),
         throws<tessik::Error>("Option method holds a float value, not a integer")},
    };
}

// Every refusal comes from createWriter itself, and the stream receives no bytes.
TEST(WebPWriterRefusal, EveryRefusalHasItsTypeAndText) {
    WebPPlugin webp;
    for (const auto& r : refusals()) {
        SCOPED_TRACE(r.why);
        auto stream = std::make_shared<tessik::MemoryStreamAccess>();
        r.expect([&] { webp.library->writer->createWriter(r.view, stream, "WEBP", r.options); });
        EXPECT_TRUE(stream->bytes().empty());
    }
}

// The path form must refuse before opening: an existing file keeps its bytes and a new path is
// never created.
TEST(WebPWriterRefusal, ARefusedPathWriterLeavesTheFileUntouchedAndCreatesNone) {
    WebPPlugin webp;
    TempDir dir;
    const std::vector<std::uint8_t> precious = {'k', 'e', 'e', 'p'};
    for (const auto& r : refusals()) {
        SCOPED_TRACE(r.why);
        // The file is rewritten on each pass, so each refusal is checked against the same four
        // bytes.
        writeBytes(dir.file("existing.webp"), precious);
        r.expect([&] {
            webp.library->writer->createWriter(r.view, dir.file("existing.webp"), "WEBP",
                                               r.options);
        });
        EXPECT_EQ(readBytes(dir.file("existing.webp")), precious);
        r.expect([&] {
            webp.library->writer->createWriter(r.view, dir.file("fresh.webp"), "WEBP", r.options);
        });
        EXPECT_FALSE(std::filesystem::exists(dir.file("fresh.webp")));
    }
    // A refused format name: nothing opened either.
    EXPECT_THROW_EXACT(
        webp.library->writer->createWriter(rgb(), dir.file("existing.webp"), "webp", {}),
        velmar::UnsupportedFormat, "Format webp not supported by the plugin Tarsine");
    EXPECT_EQ(readBytes(dir.file("existing.webp")), precious);
}

// Both ends of each range are accepted. The fifth map is left empty, so an empty option map is
// tried too.
TEST(WebPWriterRefusal, ValuesAtTheEdgesOfTheRangesAndUnknownKeysAreAccepted) {
    WebPPlugin webp;
    velmar::OptionMap edges[5];
    edges[0].set("quality", 100.0).set("method", 6).set("alpha_quality", 0);
    // The integer 0 is taken for quality, which is otherwise set as a double.
    edges[1].set("quality", 0).set("method", 0).set("alpha_quality", 100);
    // Keys are case-sensitive: "Quality" is an unknown key, so its 500 is not checked, and unknown
    // keys are ignored.
    edges[2].set("Quality", 500.0).set("unknown", "x");
    edges[3].set("lossless", false).set("alpha_compression", false);
    for (const auto& options : edges) {
        auto stream = std::make_shared<tessik::MemoryStreamAccess>();
        EXPECT_NO_THROW(
            webp.library->writer->createWriter(rgb(), stream, "WEBP", options)->write());
        EXPECT_FALSE(stream->bytes().empty());
    }
    // Two channels without interpretation are grey and alpha.
    auto stream = std::make_shared<tessik::MemoryStreamAccess>();
    // Two channels without an interpretation are taken as grey and alpha rather than refused.
    EXPECT_NO_THROW(
        webp.library->writer
            ->createWriter(ofType(tessik::DataTypeId::UINT8X2, ImageInterpretation::UNKNOWN),
                           stream, "WEBP", {})
            ->write());
}

// A stream that takes one byte less than offered, or says it is read-only.
class ShortStream final : public tessik::MemoryStreamAccess {
public:
    std::uint64_t write(std::uint64_t count, const void* src) override {
        // This reports one byte fewer than asked. A zero count stays 0 instead of wrapping below
        // zero as an unsigned value.
        return MemoryStreamAccess::write(count > 0 ? count - 1 : 0, src);
    }
};
class ReadOnlyStream final : public tessik::MemoryStreamAccess {
public:
    tessik::FlagSet<tessik::StreamAccessCapability> capabilities() const override {
        // Only READ is offered, which the writer checks when it is created.
        return tessik::StreamAccessCapability::READ;
    }
};
class FailingStream final : public tessik::MemoryStreamAccess {
public:
    std::uint64_t write(std::uint64_t, const void*) override {
        throw tessik::Error("stream broke");
    }
};

// With a null view, the stream check still comes first, so the error is about the stream and not
// "Unsupported view type".
TEST(WebPWriterRefusal, AReadOnlyStreamIsRefusedBeforeTheViewIsLookedAt) {
    WebPPlugin webp;
    EXPECT_THROW_EXACT(
        webp.library->writer->createWriter(nullptr, std::make_shared<ReadOnlyStream>(), "WEBP", {}),
        tessik::InvalidArgument, "output stream must support WRITE capability");
}

TEST(WebPWriterRefusal, EncodingFailuresReachTheCaller) {
    WebPPlugin webp;
    const std::string invalidSize =
        "Error occured during encoding: 'picture has invalid width/height'";
    const std::string flushing = "Error occured during encoding: 'error while flushing bytes'";
    struct Case {
        const char* why;
        std::shared_ptr<tessik::ImageView> image;
        std::shared_ptr<tessik::StreamAccess> stream;
        std::string message;
    } cases[] = {
        {"zero width", rgb(0, 5), std::make_shared<tessik::MemoryStreamAccess>(), invalidSize},
        {"zero height", rgb(5, 0), std::make_shared<tessik::MemoryStreamAccess>(), invalidSize},
        {"16384 wide", rgb(16384, 1), std::make_shared<tessik::MemoryStreamAccess>(), invalidSize},
        {"a stream that takes less", rgb(), std::make_shared<ShortStream>(), flushing},
        {"a full device", rgb(), tessik::StreamAccessFactory::openFileWrite("/dev/full"), flushing},
        {"a stream that throws", rgb(), std::make_shared<FailingStream>(), "stream broke"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // Creation succeeds for all these cases. The failures surface only in writeData, after
        // writeInit.
        auto writer = webp.library->writer->createWriter(c.image, c.stream, "WEBP", {});
        writer->writeInit();
        // The stream's own exception reaches the caller unchanged.
        EXPECT_THROW_EXACT(writer->writeData(), tessik::Error, c.message);
        // The state did not move: finishing is refused.
        EXPECT_THROW(writer->finish(), velmar::EncodingError);
    }
    // The path form reports a full device as well.
    EXPECT_THROW_EXACT(webp.library->writer->createWriter(rgb(), "/dev/full", "WEBP", {})->write(),
                       tessik::Error, flushing);
}

TEST(WebPWriterRefusal, TheStreamFormRefusesAFormatBeforeTouchingAnything) {
    WebPPlugin webp;
    // The empty name and other spellings are refused with the same message shape.
    for (const char* format : {"webp", "WebP", "PNG", ""}) {
        auto stream = std::make_shared<tessik::MemoryStreamAccess>();
        EXPECT_THROW_EXACT(webp.library->writer->createWriter(rgb(), stream, format, {}),
                           velmar::UnsupportedFormat,
                           fmt::format("Format {} not supported by the plugin Tarsine", format));
        // A use count of 1 shows the refused call kept no reference to the stream.
        EXPECT_EQ(stream.use_count(), 1);
        EXPECT_TRUE(stream->bytes().empty());
    }
}

// An RGB view of any size whose samples are made when they are read; counts the reads.
class LazyImage final : public tessik::ImageView {
public:
    // The shape is stored as given, so any size can be described without allocating its samples.
    LazyImage(std::uint64_t w, std::uint64_t h) : m_shape{w, h} {}
    std::shared_ptr<tessik::Extension> extension(std::uint64_t) const override {
        throw tessik::Error("none");
    }
    tessik::FlagSet<tessik::ImageCapability> capabilities() const override {
        return tessik::ImageCapability::READ;
    }
    const tessik::VectorX& shape() const override { return m_shape; }
    tessik::DataType dataType() const override {
        return tessik::DataType(tessik::DataTypeId::UINT8X3);
    }
    std::shared_ptr<const tessik::ImageProperties> properties() const override {
        auto properties = tessik::ImageProperties::fromDataType(dataType());
        properties->imageInfo().setInterpretation(ImageInterpretation::RGB);
        return properties;
    }
    std::shared_ptr<tessik::MetadataNode> metadata() const override { return nullptr; }
    void readRegion(const tessik::RegionX& region, void* dst) override {
        // Every region read is counted, so the test can prove no plane was read.
        ++reads;
        // Three bytes per element, each set to 7.
        std::memset(dst, 7, region.elementCount() * 3);
    }
    int reads = 0;

private:
    tessik::VectorX m_shape;
};

// libwebp takes sides of 1 to 16383. A picture it would refuse is refused before a single
// plane is read or copied: a 16384 x 16384 view costs no memory (the copies it once got
// came to 1.75 GiB; the child's address space is capped below that where no sanitizer
// needs the room).
TEST(WebPWriterRefusal, APictureLibwebpRefusesIsRefusedBeforeAnyCopy) {
    inFreshProcess([] {
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
        // 768 << 20 bytes is 768 MiB, set as both the soft and the hard limit. This holds only in
        // the child process inFreshProcess starts.
        const rlimit cap = {768ull << 20, 768ull << 20};
        ASSERT_EQ(setrlimit(RLIMIT_AS, &cap), 0);
#endif
        WebPPlugin webp;
        const std::pair<std::uint64_t, std::uint64_t> sizes[] = {
            {16384, 16384}, {16384, 1}, {1, 16384}, {0, 5}, {5, 0}, {1ull << 40, 1ull << 40}};
        for (const auto& [w, h] : sizes) {
            SCOPED_TRACE(fmt::format("{} x {}", w, h));
            auto image = std::make_shared<LazyImage>(w, h);
            auto writer = webp.library->writer->createWriter(
                image, std::make_shared<tessik::MemoryStreamAccess>(), "WEBP", {});
            writer->writeInit();
            EXPECT_THROW_EXACT(writer->writeData(), tessik::Error,
                               "Error occured during encoding: 'picture has invalid width/height'");
            // Zero reads shows the size check ran before any plane was read.
            EXPECT_EQ(image->reads, 0);
        }
    });
}

TEST(WebPWriterRefusal, ARefusedEncodeLeavesAnExistingFileAsItWas) {
    WebPPlugin webp;
    TempDir dir;
    const std::vector<std::uint8_t> precious = {'k', 'e', 'e', 'p'};
    const std::string existing = dir.file("existing.webp"), fresh = dir.file("fresh.webp");
    // A zero width and a width one past libwebp's limit both fail at write, after creation
    // succeeded.
    for (const auto& image : {rgb(0, 5), rgb(16384, 1)}) {
        writeBytes(existing, precious);
        {
            auto writer = webp.library->writer->createWriter(image, existing, "WEBP", {});
            EXPECT_THROW(writer->write(), tessik::Error);
            // The file is unchanged while the failed writer is still alive.
            EXPECT_EQ(readBytes(existing), precious);
        }
        // The file is also unchanged after the writer is destroyed.
        EXPECT_EQ(readBytes(existing), precious);
        {
            auto writer = webp.library->writer->createWriter(image, fresh, "WEBP", {});
            EXPECT_THROW(writer->write(), tessik::Error);
        }
        EXPECT_FALSE(std::filesystem::exists(fresh));  // created by the writer, never written
    }
    // A path that cannot be written is still refused when the writer is created.
    EXPECT_THROW(webp.library->writer->createWriter(rgb(), dir.file("none/x.webp"), "WEBP", {}),
                 tessik::Error);
    // Written, the file holds exactly the new image, however long it was before.
    writeBytes(existing, std::vector<std::uint8_t>(100000, 'x'));
    webp.library->writer->createWriter(rgb(), existing, "WEBP", {})->write();
    auto expected = std::make_shared<tessik::MemoryStreamAccess>();
    webp.library->writer->createWriter(rgb(), expected, "WEBP", {})->write();
    // The file equals the memory-stream output exactly, so the old longer content was cut off.
    EXPECT_EQ(readBytes(existing), expected->bytes());
}

// The system takes a path only up to a NUL: "victim\0.webp" would overwrite "victim".
TEST(WebPWriterRefusal, APathWithANulIsRefusedAndTheFileBeforeItUntouched) {
    WebPPlugin webp;
    TempDir dir;
    const std::vector<std::uint8_t> precious = {'k', 'e', 'e', 'p'};
    writeBytes(dir.file("victim"), precious);
    // The NUL is added as a one-character string, since a "\0" inside a literal would end the C
    // string there.
    const std::string path = dir.file("victim") + std::string(1, '\0') + ".webp";
    // The message shows the NUL as the two characters backslash and 0.
    EXPECT_THROW_EXACT(webp.library->writer->createWriter(rgb(), path, "WEBP", {}),
                       tessik::InvalidArgument,
                       "Cannot open file " + dir.file("victim") +
                           "\\0.webp for writing: the path contains a NUL character");
    // The reader refuses the same path with the same check.
    EXPECT_THROW_EXACT(webp.extractor().createExtractor(path, "WEBP", {}), tessik::InvalidArgument,
                       "Cannot open file " + dir.file("victim") +
                           "\\0.webp for reading: the path contains a NUL character");
    // The file named by the part before the NUL keeps its bytes.
    EXPECT_EQ(readBytes(dir.file("victim")), precious);
}

}  // namespace
