// The WebP writer plugin, loaded as a host loads it, writing a multi-image view of frames as an
// animated file ("animation.frames"): byte for byte what libwebp's animation encoder makes of
// the same frames with the same settings, the frames and timing given back, frames read one at
// a time, and the refusal of a multi-image view without the key, as before.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <webp/demux.h>
#include <webp/mux.h>

#include "ExpectThrow.h"
#include "LibwebpAnimation.h"
#include "TestImages.h"
#include "WebPFixtures.h"
#include "WebPTestSupport.h"
#include "tessik/AnimationView.h"
#include "tessik/Error.h"
#include "tessik/FrameSequence.h"
#include "tessik/MemoryStreamAccess.h"
#include "tessik/MetadataPayloads.h"
#include "tessik/StreamAccessFactory.h"
#include "velmar/Exceptions.h"
#include "velmar/OptionKeys.h"

using namespace velmar::test;
using tessik::ImageInterpretation;

namespace {

using Frames = std::vector<std::shared_ptr<tessik::ImageView>>;

// Frames of `w` x `h`: RGBA, RGB, grey and grey with alpha in turn, each unlike the others.
Frames someFrames(std::uint64_t w, std::uint64_t h, std::size_t count) {
    Frames frames;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t kind = i % 4;
        const bool alpha = kind == 0 || kind == 3;
        const std::uint32_t channels = kind == 0 ? 4 : kind == 1 ? 3 : kind == 2 ? 1 : 2;
        frames.push_back(makeImage(
            w, h, channels,
            channels >= 3 ? ImageInterpretation::RGB : ImageInterpretation::GRAYSCALE, alpha,
            [&](std::uint32_t c, std::uint64_t x, std::uint64_t y) {
                if (alpha && c == channels - 1)
                    return static_cast<std::uint8_t>(x * 40 + y * 9 + i * 30 > 200 ? 255 : x * 20);
                return static_cast<std::uint8_t>((x / 3 + y / 2) * 23 + c * 70 + i * 45);
            }));
    }
    return frames;
}

std::shared_ptr<tessik::AnimationView> animationOf(const Frames& frames,
                                                   std::vector<std::uint32_t> durations,
                                                   std::uint32_t loopCount) {
    return std::make_shared<tessik::AnimationView>(std::make_shared<tessik::FrameSequence>(
        std::move(durations), loopCount, [frames](std::uint64_t i) { return frames[i]; }));
}

Bytes writeWith(const WebPPlugin& webp, std::shared_ptr<tessik::View> view,
                velmar::OptionMap options) {
    const auto stream = std::make_shared<tessik::MemoryStreamAccess>();
    webp.library->writer->createWriter(std::move(view), stream, "WEBP", options)->write();
    return stream->bytes();
}

velmar::OptionMap animated() {
    velmar::OptionMap options;
    options.set(velmar::keys::kAnimationFrames, true);
    return options;
}

// `frame` as libwebp's encoder takes it: packed words 0xAARRGGBB, grey repeated, alpha 255
// where the frame has none.
std::vector<std::uint32_t> argbOf(tessik::ImageView& frame) {
    const std::vector<std::uint8_t> rgba = losslessRgba(frame);
    std::vector<std::uint32_t> words;
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
        words.push_back(std::uint32_t{rgba[i + 3]} << 24 | std::uint32_t{rgba[i]} << 16 |
                        std::uint32_t{rgba[i + 1]} << 8 | rgba[i + 2]);
    }
    return words;
}

// The same frames through libwebp's animation encoder directly: each frame's settings from
// WebPConfigInit with `setUp(config, frame)`.
template <typename SetUp>
Bytes libwebpAnimation(const Frames& frames, const std::vector<std::uint32_t>& durations,
                       const WebPAnimEncoderOptions& encoderOptions, SetUp setUp) {
    const auto w = static_cast<int>(frames[0]->shape()[0]);
    const auto h = static_cast<int>(frames[0]->shape()[1]);
    WebPAnimEncoder* encoder = WebPAnimEncoderNew(w, h, &encoderOptions);
    bool ok = encoder != nullptr;
    int timestamp = 0;
    for (std::size_t i = 0; ok && i < frames.size(); ++i) {
        std::vector<std::uint32_t> argb = argbOf(*frames[i]);
        WebPPicture picture;
        WebPPictureInit(&picture);
        picture.use_argb = 1;
        picture.width = w;
        picture.height = h;
        picture.argb = argb.data();
        picture.argb_stride = w;
        WebPConfig config;
        WebPConfigInit(&config);
        setUp(config, i);
        ok = WebPAnimEncoderAdd(encoder, &picture, timestamp, &config) != 0;
        timestamp += static_cast<int>(durations[i]);
    }
    WebPData data = {nullptr, 0};
    ok = ok && WebPAnimEncoderAdd(encoder, nullptr, timestamp, nullptr) != 0 &&
         WebPAnimEncoderAssemble(encoder, &data) != 0;
    WebPAnimEncoderDelete(encoder);
    Bytes out(data.bytes, data.bytes + data.size);
    WebPDataClear(&data);
    if (!ok)
        throw std::runtime_error("libwebp refused the animation");
    return out;
}

// The single Case table checks each group of settings against a direct libwebp encode of the same
// five 23 x 17 frames, so both sides must see identical frames, durations and loop count.
TEST(WebPAnimationWriter, WritesWhatLibwebpsAnimationEncoderMakesOfTheFrames) {
    WebPPlugin webp;
    const Frames frames = someFrames(23, 17, 5);
    const std::vector<std::uint32_t> durations = {80, 120, 40, 1000, 70};
    // Each case pairs the options handed to the plugin with the two changes they should amount to
    // in libwebp: one to the encoder-wide options, one to each frame's WebPConfig.
    struct Case {
        const char* what;
        velmar::OptionMap options;
        void (*encoder)(WebPAnimEncoderOptions&);
        void (*frame)(WebPConfig&, std::size_t);
    };
    // Starts from animated() so every case carries the animation key, then sets each pair through
    // std::visit so that set receives the type the variant holds (bool, double or std::int64_t).
    const auto keys =
        [](std::initializer_list<std::pair<const char*, velmar::OptionMap::Value>> list) {
            velmar::OptionMap options = animated();
            for (const auto& [key, value] : list)
                std::visit([&](const auto& v) { options.set(key, v); }, value);
            return options;
        };
    // Quality 75 and method 4 are WebPConfigInit's defaults, so cases giving them need not repeat
    // them in the frame set-up.
    const Case cases[] = {
        {"lossless", keys({{"lossless", true}, {"quality", 75.0}, {"method", std::int64_t{4}}}),
         [](WebPAnimEncoderOptions&) {}, [](WebPConfig& c, std::size_t) { c.lossless = 1; }},
        {"lossy, key frames, a loop count",
         keys({{"lossless", false},
               {"quality", 40.0},
               {"method", std::int64_t{2}},
               {"webp.kmin", std::int64_t{1}},
               {"webp.kmax", std::int64_t{2}}}),
         [](WebPAnimEncoderOptions& o) {
             // Plugin options prefixed webp. map onto the encoder-wide fields of
             // WebPAnimEncoderOptions, not onto a frame's WebPConfig.
             o.kmin = 1;
             o.kmax = 2;
         },
         [](WebPConfig& c, std::size_t) {
             c.lossless = 0;
             c.quality = 40;
             c.method = 2;
         }},
        {"mixed, smallest, alpha quality",
         keys({{"lossless", true},
               {"quality", 75.0},
               {"method", std::int64_t{4}},
               {"alpha_quality", std::int64_t{50}},
               {"webp.allow_mixed", true},
               {"webp.minimize_size", true}}),
         [](WebPAnimEncoderOptions& o) {
             o.allow_mixed = 1;
             o.minimize_size = 1;
         },
         [](WebPConfig& c, std::size_t) {
             c.lossless = 1;
             c.alpha_quality = 50;
         }},
        {"options of single frames",
         keys({{"lossless", true},
               {"quality", 75.0},
               {"method", std::int64_t{4}},
               {"animation.frame.1.lossless", false},
               {"animation.frame.1.quality", 30.0},
               {"animation.frame.3.method", std::int64_t{0}},
               {"animation.frame.3.webp.exact", true}}),
         [](WebPAnimEncoderOptions&) {},
         [](WebPConfig& c, std::size_t i) {
             // Frame option indices count from zero: animation.frame.1 is the second frame, which
             // alone turns lossy at quality 30, and frame 3 alone gets method 0 and exact.
             c.lossless = i == 1 ? 0 : 1;
             c.quality = i == 1 ? 30 : 75;
             c.method = i == 3 ? 0 : 4;
             c.exact = i == 3 ? 1 : 0;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The loop count of 3 must match the 3 passed to animationOf below, or the outputs differ
        // before any frame setting is compared.
        WebPAnimEncoderOptions encoderOptions;
        WebPAnimEncoderOptionsInit(&encoderOptions);
        encoderOptions.anim_params.loop_count = 3;
        c.encoder(encoderOptions);
        const Bytes expected = libwebpAnimation(frames, durations, encoderOptions, c.frame);
        // The comparison is of whole files, so container chunks, frame offsets and timestamps must
        // all agree, not just the pixels.
        EXPECT_EQ(writeWith(webp, animationOf(frames, durations, 3), c.options), expected);
    }
}

// Six 19 x 11 frames written with the animation key alone, then decoded by libwebp to compare
// count, loop count, durations and pixels.
TEST(WebPAnimationWriter, GivesBackEveryFrameWithItsTiming) {
    WebPPlugin webp;
    const Frames frames = someFrames(19, 11, 6);
    const Bytes file =
        writeWith(webp, animationOf(frames, {50, 60, 70, 80, 90, 100}, 7), animated());
    const LibwebpAnimation decoded = shownByLibwebp(file);
    ASSERT_EQ(decoded.frames.size(), frames.size());
    EXPECT_EQ(decoded.loopCount, 7u);
    EXPECT_EQ(decoded.durations, (std::vector<int>{50, 60, 70, 80, 90, 100}));
    for (std::size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE(i);
        const Bytes expected = losslessRgba(*frames[i]);
        // Lossless: every pixel comes back, fully transparent ones up to their colour.
        for (std::size_t p = 0; p < expected.size(); p += 4) {
            ASSERT_EQ(decoded.frames[i][p + 3], expected[p + 3]) << p / 4;
            if (expected[p + 3] != 0) {
                ASSERT_TRUE(std::equal(expected.begin() + static_cast<long>(p),
                                       expected.begin() + static_cast<long>(p + 3),
                                       decoded.frames[i].begin() + static_cast<long>(p)))
                    << p / 4;
            }
        }
    }
}

// A multi-image view of its own, without an animation to say its timing: img2webp's 100 ms a
// frame, playing forever.
class PlainStack final : public tessik::MultiImageView {
public:
    // A bare multi-image view with no timing of its own, so the writer has to fall back on its
    // defaults.
    explicit PlainStack(Frames frames) : m_frames(std::move(frames)) {}
    std::shared_ptr<tessik::Extension> extension(std::uint64_t id) const override {
        // Every extension lookup fails, so the writer finds no extension on this view and has to
        // use its own defaults.
        throw tessik::Error(fmt::format("Extension {} not found", id));
    }
    tessik::FlagSet<tessik::MultiImageCapability> capabilities() const override {
        // Reports READ only while m_readable is set; the refusal test clears it to get the
        // unreadable-stack error.
        return m_readable ? tessik::MultiImageCapability::READ
                          : tessik::FlagSet<tessik::MultiImageCapability>();
    }
    std::uint64_t imageCount() const override { return m_frames.size(); }
    std::shared_ptr<tessik::ImageView> image(std::uint64_t index) const override {
        return m_frames.at(index);
    }
    // Public so a test can turn reading off after construction.
    bool m_readable = true;

private:
    Frames m_frames;
};

TEST(WebPAnimationWriter, AStackWithoutTimingShowsEachFrameFor100Ms) {
    WebPPlugin webp;
    const LibwebpAnimation decoded = shownByLibwebp(
        writeWith(webp, std::make_shared<PlainStack>(someFrames(8, 8, 3)), animated()));
    // Three frames at the default give 100 ms each and loop count 0.
    EXPECT_EQ(decoded.durations, (std::vector<int>{100, 100, 100}));
    EXPECT_EQ(decoded.loopCount, 0u);
}

// Without the key (or with it false) a multi-image view is refused as it always was.
TEST(WebPAnimationWriter, WithoutTheKeyAMultiImageViewIsRefusedAsBefore) {
    WebPPlugin webp;
    const auto view = animationOf(someFrames(8, 8, 2), {100, 100}, 0);
    velmar::OptionMap off;
    off.set(velmar::keys::kAnimationFrames, false);
    // Both a map without the key and one with it set to false must fail in createWriter, before
    // any write.
    for (const auto& options : {velmar::OptionMap(), off}) {
        EXPECT_THROW_EXACT(
            webp.library->writer->createWriter(view, std::make_shared<tessik::MemoryStreamAccess>(),
                                               "WEBP", options),
            tessik::Error, "Unsupported view type");
    }
    // An image with the key is written as a still picture, as without it.
    const auto still = someFrames(9, 7, 1)[0];
    // Comparing the two outputs byte for byte shows the key changes nothing for a single image.
    EXPECT_EQ(writeWith(webp, still, animated()), writeWith(webp, still, velmar::OptionMap()));
}

TEST(WebPAnimationWriter, RefusesWhatAnAnimatedFileCannotHold) {
    WebPPlugin webp;
    // Only creates the writer; checks that throw here fail at creation, while those followed by
    // ->write() fail only once frames are read.
    const auto writer = [&](std::shared_ptr<tessik::View> view, velmar::OptionMap options) {
        return webp.library->writer->createWriter(
            std::move(view), std::make_shared<tessik::MemoryStreamAccess>(), "WEBP", options);
    };
    const Frames frames = someFrames(8, 8, 3);
    auto unreadable = std::make_shared<PlainStack>(frames);
    unreadable->m_readable = false;
    EXPECT_THROW_EXACT(writer(unreadable, animated()), tessik::Error,
                       "Impossible to read the stack");
    EXPECT_THROW_EXACT(writer(std::make_shared<PlainStack>(Frames()), animated()), tessik::Error,
                       "An animation needs at least one frame");
    // 65536 is one past the largest loop count the message allows.
    EXPECT_THROW_EXACT(writer(animationOf(frames, {1, 2, 3}, 65536), animated()), tessik::Error,
                       "Loop count 65536 is more than a WebP animation holds (65535)");
    // 1u << 24 is 16777216 ms, one past the 16777215 ms limit in the message; only frame 1 is too
    // long, and the message names it.
    EXPECT_THROW_EXACT(writer(animationOf(frames, {1, 1u << 24, 3}, 0), animated()), tessik::Error,
                       "Frame 1 shows for 16777216 ms, more than a WebP frame holds (16777215 ms)");
    velmar::OptionMap options = animated();
    // With 3 frames the indices run 0 to 2, so index 3 is out of range.
    options.set("animation.frame.3.quality", 50.0);
    EXPECT_THROW_EXACT(writer(animationOf(frames, {1, 2, 3}, 0), options), tessik::Error,
                       "Option animation.frame.3.quality: the animation has 3 frames");
    options = animated();
    // A non-numeric index is refused with the naming rule rather than a range error.
    options.set("animation.frame.x.quality", 50.0);
    EXPECT_THROW_EXACT(writer(animationOf(frames, {1, 2, 3}, 0), options), tessik::Error,
                       "Option animation.frame.x.quality: frame options are named "
                       "animation.frame.{frame}.{option}");
    options = animated();
    options.set("animation.frame.1.quality", 150.0);
    // Quality 150 is out of range; only the error type is checked, not its message.
    EXPECT_THROW(writer(animationOf(frames, {1, 2, 3}, 0), options), tessik::Error);
    // A frame of another size, found when it is read.
    Frames mixed = frames;
    // Creation succeeds because frame 2 is only read during write; its 9 x 8 size then clashes
    // with the 8 x 8 canvas taken from frame 0.
    mixed[2] = someFrames(9, 8, 1)[0];
    const auto refused = writer(animationOf(mixed, {1, 2, 3}, 0), animated());
    EXPECT_THROW_EXACT(refused->write(), tessik::Error,
                       "Animation frame 2 is 9 x 8 pixels; the canvas is 8 x 8");
    // A frame of another data type, as the writer refuses a picture.
    Frames wide = frames;
    // A 16-bit frame passes creation and fails in write with the same exception a single UINT16
    // picture gets.
    wide[1] =
        tessik::ImageViewFactory::allocate({8, 8}, tessik::DataType(tessik::DataTypeId::UINT16));
    EXPECT_THROW_EXACT(writer(animationOf(wide, {1, 2, 3}, 0), animated())->write(),
                       velmar::UnsupportedFormat, "Unsupported data type UINT16");
}

// Metadata attached only to the first frame must end up in the animated file.
TEST(WebPAnimationWriter, TakesTheFilesMetadataFromTheFirstFrame) {
    WebPPlugin webp;
    Frames frames = someFrames(8, 8, 2);
    tessik::MetadataPayloads blocks;
    // A 300-byte ICC block and a small XMP packet; both must come back unchanged.
    blocks.icc = std::string(300, 'i');
    blocks.xmp = "<x:xmpmeta/>";
    frames[0]->setMetadata(blocks.toTree());
    velmar::OptionMap options = animated();
    // Without metadata.write set to all, no blocks are written, as the second half of the test
    // checks.
    options.set(velmar::keys::kMetadataWrite, "all");
    const Bytes file = writeWith(webp, animationOf(frames, {10, 20}, 0), options);
    velmar::OptionMap payloads;
    // Asks the extractor for the raw metadata blocks so they can be compared with what was set.
    payloads.set(velmar::keys::kMetadataPayloads, true);
    const auto back = tessik::MetadataPayloads::of(
        webp.extractor()
            .createExtractor(tessik::StreamAccessFactory::fromMemory(file), "WEBP", payloads)
            ->metadata()
            .get());
    EXPECT_EQ(back.icc, blocks.icc);
    EXPECT_EQ(back.xmp, blocks.xmp);
    // Adding metadata must leave the file decodable as a two-frame animation.
    EXPECT_EQ(shownByLibwebp(file).frames.size(), 2u);
    // Without metadata.write, none.
    const auto none = tessik::MetadataPayloads::of(
        webp.extractor()
            .createExtractor(tessik::StreamAccessFactory::fromMemory(
                                 writeWith(webp, animationOf(frames, {10, 20}, 0), animated())),
                             "WEBP", payloads)
            ->metadata()
            .get());
    // The ICC block is empty when the key was not given.
    EXPECT_FALSE(none.icc);
}

// A frame that counts how many frames are alive at once.
class CountedFrame final : public tessik::ImageView {
public:
    // Counts the frame as alive on construction and raises most to the highest count seen; the two
    // counters are held by reference and must outlive every frame.
    CountedFrame(std::shared_ptr<tessik::ImageView> image, int& alive, int& most)
        : m_image(std::move(image)), m_alive(alive) {
        most = std::max(most, ++m_alive);
    }
    // Releasing the frame lowers the count, so alive shows how many wrappers exist at a given
    // moment.
    ~CountedFrame() override { --m_alive; }
    std::shared_ptr<tessik::Extension> extension(std::uint64_t id) const override {
        return m_image->extension(id);
    }
    tessik::FlagSet<tessik::ImageCapability> capabilities() const override {
        return m_image->capabilities();
    }
    const tessik::VectorX& shape() const override { return m_image->shape(); }
    tessik::DataType dataType() const override { return m_image->dataType(); }
    std::shared_ptr<const tessik::ImageProperties> properties() const override {
        return m_image->properties();
    }
    std::shared_ptr<tessik::MetadataNode> metadata() const override { return m_image->metadata(); }
    void readRegion(const tessik::RegionX& region, void* dst) override {
        m_image->readRegion(region, dst);
    }

private:
    std::shared_ptr<tessik::ImageView> m_image;
    int& m_alive;
};

// The encoder keeps what it needs of a frame: the writer holds the first (which stands for the
// animation) and the one it reads, no more.
TEST(WebPAnimationWriter, ReadsTheFramesOneAtATime) {
    WebPPlugin webp;
    const Frames frames = someFrames(16, 16, 12);
    // alive is the number of frames in existence; most is the largest that number ever got during
    // the write.
    int alive = 0, most = 0;
    const auto view =
        std::make_shared<tessik::AnimationView>(std::make_shared<tessik::FrameSequence>(
            std::vector<std::uint32_t>(frames.size(), 40), 0, [&](std::uint64_t i) {
                return std::make_shared<CountedFrame>(frames[i], alive, most);
            }));
    const Bytes file = writeWith(webp, view, animated());
    EXPECT_EQ(shownByLibwebp(file).frames.size(), frames.size());
    // At most 2 frames at once: frame 0 plus the one being encoded, never all 12.
    EXPECT_LE(most, 2);
    // Back to zero after writing: the writer keeps no frame.
    EXPECT_EQ(alive, 0);
}

}  // namespace
