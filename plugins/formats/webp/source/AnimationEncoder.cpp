#include "AnimationEncoder.h"

#include <fmt/format.h>
#include <algorithm>
#include <charconv>
#include <limits>
#include <variant>

#include "ImagePreparation.h"
#include "tessik/AnimationExtension.h"
#include "tessik/Error.h"
#include "velmar/Exceptions.h"
#include "velmar/OptionKeys.h"

namespace velmar::webp {

namespace {

// Frames without timing of their own show this long, as libwebp's img2webp has them.
constexpr std::uint32_t kDefaultDuration = 100;
// What the container holds: 24 bits of duration, 16 of loop count.
constexpr std::uint32_t kMaxDuration = (1u << 24) - 1;
constexpr std::uint32_t kMaxLoopCount = 0xffff;
// Rows read from a frame at a time.
constexpr std::uint64_t kStripRows = 16;

constexpr const char* kKeyMin = "webp.kmin";
constexpr const char* kKeyMax = "webp.kmax";
constexpr const char* kAllowMixed = "webp.allow_mixed";
constexpr const char* kMinimizeSize = "webp.minimize_size";

struct EncoderDeleter {
    void operator()(WebPAnimEncoder* encoder) const { WebPAnimEncoderDelete(encoder); }
};

int keyFrameDistance(const velmar::OptionMap& options, const char* key, int fallback) {
    if (!options.has(key))
        return fallback;
    const std::int64_t value = options.getInt(key);
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        throw tessik::Error(fmt::format("{} should be an integer, not {}", key, value));
    return static_cast<int>(value);
}

// A frame as the encoder reads it: a readable image of 1 to 4 unsigned 8-bit samples, colour
// when it says RGB. Refused as the writer refuses a picture.
std::shared_ptr<tessik::ImageView> checkedFrame(std::shared_ptr<tessik::ImageView> frame) {
    auto image = common::prepareImage(std::move(frame));
    const tessik::DataType type = image->dataType();
    if (type.primitiveType() != tessik::PrimitiveTypeId::UNSIGNED_INTEGER ||
        type.elementCount() < 1 || type.elementCount() > 4 || type.bitDepth() != 8) {
        throw velmar::UnsupportedFormat(
            fmt::format("Unsupported data type {}", type.toString()).c_str());
    }
    const auto properties = image->properties();
    const auto interpretation = properties ? properties->imageInfo().interpretation()
                                           : tessik::ImageInterpretation::UNKNOWN;
    if (interpretation == tessik::ImageInterpretation::YUV)
        throw velmar::UnsupportedFormat("Unsupported interpretation YUV");
    if (interpretation == tessik::ImageInterpretation::UNKNOWN && type.elementCount() >= 3)
        throw tessik::Error("Cannot determine colorspace to apply");
    return image;
}

// Turns `count` pixels of `pixelBytes` samples, read into the start of `bytes`, into the
// encoder's words 0xAARRGGBB in the same memory, from the last pixel back (pixel i's samples
// end before byte 4 × i, so none is overwritten before it is read). Grey repeats its sample;
// alpha is the sample after the colour ones when the frame has it, else opaque.
void packInPlace(std::uint8_t* bytes, std::uint64_t count, std::uint32_t pixelBytes, bool grey,
                 bool alpha) {
    auto* words = reinterpret_cast<std::uint32_t*>(bytes);
    const std::uint32_t alphaAt = grey ? 1 : 3;
    for (std::uint64_t i = count; i-- > 0;) {
        const std::uint8_t* s = bytes + i * pixelBytes;
        const std::uint32_t red = s[0];
        const std::uint32_t green = grey ? s[0] : s[1];
        const std::uint32_t blue = grey ? s[0] : s[2];
        const std::uint32_t a = alpha ? s[alphaAt] : 255;
        words[i] = a << 24 | red << 16 | green << 8 | blue;
    }
}

// Reads `image` (of `width` x `height`) into `argb`, a strip of rows at a time, each strip
// read into the place of its own words and packed there.
void readArgb(tessik::ImageView& image, std::uint64_t width, std::uint64_t height,
              std::uint32_t* argb) {
    const tessik::DataType type = image.dataType();
    const auto properties = image.properties();
    const bool grey =
        !(properties &&
          properties->imageInfo().interpretation() == tessik::ImageInterpretation::RGB &&
          type.elementCount() >= 3);
    const bool alpha =
        properties && properties->imageInfo().hasAlpha() && type.elementCount() > (grey ? 1u : 3u);
    // Rows of the first two axes (an image of one axis is one row).
    const std::size_t axes = image.shape().size();
    for (std::uint64_t row = 0; row < height; row += kStripRows) {
        const std::uint64_t rows = std::min(kStripRows, height - row);
        auto* strip = reinterpret_cast<std::uint8_t*>(argb + row * width);
        tessik::VectorX origin(axes);
        tessik::VectorX size = tessik::VectorX::createUniform(axes, 1);
        size[0] = width;
        if (axes > 1) {
            origin[1] = row;
            size[1] = rows;
        }
        image.readRegion(tessik::RegionX(origin, size), strip);
        packInPlace(strip, rows * width, type.byteCount(), grey, alpha);
    }
}

std::string describe(WebPAnimEncoder* encoder) {
    const char* text = WebPAnimEncoderGetError(encoder);
    return text != nullptr && *text != '\0' ? text : "unknown error";
}

}  // namespace

std::shared_ptr<tessik::MultiImageView> AnimationEncoder::framesOf(
    const std::shared_ptr<tessik::View>& view, const velmar::OptionMap& options) {
    if (!options.has(velmar::keys::kAnimationFrames) ||
        !options.getBool(velmar::keys::kAnimationFrames)) {
        return nullptr;
    }
    return std::dynamic_pointer_cast<tessik::MultiImageView>(view);
}

std::shared_ptr<tessik::ImageView> AnimationEncoder::firstFrameOf(tessik::MultiImageView& frames) {
    if (!frames.capabilities().has(tessik::MultiImageCapability::READ))
        throw tessik::Error("Impossible to read the stack");
    if (frames.imageCount() == 0)
        throw tessik::Error("An animation needs at least one frame");
    return frames.image(0);
}

AnimationEncoder::AnimationEncoder(std::shared_ptr<tessik::MultiImageView> frames,
                                   std::shared_ptr<tessik::ImageView> first,
                                   const velmar::OptionMap& options, FrameConfig frameConfig)
    : m_frames(std::move(frames)),
      m_first(checkedFrame(std::move(first))),
      m_frameConfig(std::move(frameConfig)) {
    readTiming();
    if (!WebPAnimEncoderOptionsInit(&m_encoderOptions))
        throw tessik::Error("WebP library cannot be initialized");
    m_encoderOptions.anim_params.loop_count = static_cast<int>(m_loopCount);
    m_encoderOptions.kmin = keyFrameDistance(options, kKeyMin, m_encoderOptions.kmin);
    m_encoderOptions.kmax = keyFrameDistance(options, kKeyMax, m_encoderOptions.kmax);
    if (options.has(kAllowMixed))
        m_encoderOptions.allow_mixed = options.getBool(kAllowMixed) ? 1 : 0;
    if (options.has(kMinimizeSize))
        m_encoderOptions.minimize_size = options.getBool(kMinimizeSize) ? 1 : 0;
    readFrameOptions(options);
}

// Durations and loop count from the view's animation, checked against what the container
// holds.
void AnimationEncoder::readTiming() {
    const std::uint64_t count = m_frames->imageCount();
    std::shared_ptr<tessik::AnimationExtension> animation;
    try {
        animation = std::dynamic_pointer_cast<tessik::AnimationExtension>(
            m_frames->extension(tessik::kAnimationExtensionId));
    } catch (const tessik::Error&) {
        // no timing of its own
    }
    m_durations.assign(count, kDefaultDuration);
    if (!animation)
        return;
    m_loopCount = animation->loopCount();
    if (m_loopCount > kMaxLoopCount) {
        throw tessik::Error(fmt::format("Loop count {} is more than a WebP animation holds ({})",
                                        m_loopCount, kMaxLoopCount));
    }
    for (std::uint64_t i = 0; i < count; ++i) {
        m_durations[i] = animation->frameDuration(i);
        if (m_durations[i] > kMaxDuration) {
            throw tessik::Error(
                fmt::format("Frame {} shows for {} ms, more than a WebP frame holds ({} ms)", i,
                            m_durations[i], kMaxDuration));
        }
    }
}

// The "animation.frame.{index}.{option}" keys, by frame, each frame's set checked now.
void AnimationEncoder::readFrameOptions(const velmar::OptionMap& options) {
    const std::string prefix = velmar::keys::kAnimationFramePrefix;
    const std::uint64_t count = m_frames->imageCount();
    for (const std::string& key : options.keys()) {
        if (key.compare(0, prefix.size(), prefix) != 0)
            continue;
        const char* first = key.data() + prefix.size();
        const char* last = key.data() + key.size();
        std::uint64_t index = 0;
        const auto [end, error] = std::from_chars(first, last, index);
        if (error != std::errc() || end == first || end == last || *end != '.' || end + 1 == last) {
            throw tessik::Error(fmt::format(
                "Option {}: frame options are named {}{{frame}}.{{option}}", key, prefix));
        }
        if (index >= count) {
            throw tessik::Error(fmt::format("Option {}: the animation has {} frames", key, count));
        }
        const std::string name(end + 1, last);
        velmar::OptionMap& frame = m_frameOptions[index];
        std::visit([&](const auto& value) { frame.set(name, value); }, options.value(key));
    }
    for (const auto& [index, frame] : m_frameOptions)
        m_frameConfig(frame);
}

std::vector<std::uint8_t> AnimationEncoder::encode() {
    const tessik::VectorX& canvas = m_first->shape();
    const std::uint64_t width = canvas.size() > 0 ? canvas[0] : 0;
    const std::uint64_t height = canvas.size() > 1 ? canvas[1] : 1;
    if (width == 0 || height == 0 || width > WEBP_MAX_DIMENSION || height > WEBP_MAX_DIMENSION) {
        throw tessik::Error(
            fmt::format("Animation canvas of {} x {} pixels: WebP takes 1 to {} pixels a side",
                        width, height, WEBP_MAX_DIMENSION));
    }
    const std::unique_ptr<WebPAnimEncoder, EncoderDeleter> encoder(
        WebPAnimEncoderNew(static_cast<int>(width), static_cast<int>(height), &m_encoderOptions));
    if (!encoder)
        throw tessik::Error("WebP animation encoder cannot be created");

    // The frame the encoder reads, in words 0xAARRGGBB; the encoder copies what it keeps.
    auto argb = std::make_unique_for_overwrite<std::uint32_t[]>(width * height);
    WebPPicture picture;
    if (!WebPPictureInit(&picture))
        throw tessik::Error("Version Error - cannot initialize picture");
    picture.use_argb = 1;
    picture.width = static_cast<int>(width);
    picture.height = static_cast<int>(height);
    picture.argb = argb.get();
    picture.argb_stride = static_cast<int>(width);

    const velmar::OptionMap noOptions;
    // Timestamps in milliseconds; libwebp takes their differences modulo 2^32.
    std::uint32_t timestamp = 0;
    const std::uint64_t count = m_frames->imageCount();
    for (std::uint64_t i = 0; i < count; ++i) {
        std::shared_ptr<tessik::ImageView> frame =
            i == 0 ? m_first : checkedFrame(m_frames->image(i));
        const tessik::VectorX& shape = frame->shape();
        const std::uint64_t w = shape.size() > 0 ? shape[0] : 0;
        const std::uint64_t h = shape.size() > 1 ? shape[1] : 1;
        if (w != width || h != height) {
            throw tessik::Error(
                fmt::format("Animation frame {} is {} x {} pixels; the canvas is {} x {}", i, w, h,
                            width, height));
        }
        readArgb(*frame, width, height, argb.get());
        frame.reset();
        const auto options = m_frameOptions.find(i);
        const WebPConfig config =
            m_frameConfig(options == m_frameOptions.end() ? noOptions : options->second);
        if (!WebPAnimEncoderAdd(encoder.get(), &picture, static_cast<int>(timestamp), &config)) {
            throw tessik::Error(fmt::format("Error occured during encoding of frame {}: {}", i,
                                            describe(encoder.get())));
        }
        timestamp += m_durations[i];
    }
    // The last frame's duration: a frame of nothing at the end of it.
    WebPData assembled = {nullptr, 0};
    const std::unique_ptr<WebPData, void (*)(WebPData*)> release(&assembled, WebPDataClear);
    if (!WebPAnimEncoderAdd(encoder.get(), nullptr, static_cast<int>(timestamp), nullptr) ||
        !WebPAnimEncoderAssemble(encoder.get(), &assembled)) {
        throw tessik::Error(fmt::format("Error occured during encoding of the animation: {}",
                                        describe(encoder.get())));
    }
    return {assembled.bytes, assembled.bytes + assembled.size};
}

}  // namespace velmar::webp
