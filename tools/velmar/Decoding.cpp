#include "Decoding.h"

#include <fmt/format.h>
#include <charconv>
#include <iostream>

#include "Conversion.h"
#include "Failure.h"
#include "FramePattern.h"
#include "UsageError.h"
#include "input/InputImage.h"
#include "input/NamedView.h"
#include "output/Destination.h"
#include "tessik/AnimationExtension.h"
#include "tessik/Error.h"
#include "tessik/ImageViewFactory.h"
#include "velmar/FormatSignature.h"
#include "velmar/ImageLocation.h"
#include "velmar/OptionKeys.h"

namespace velmar::cli {

namespace {

// The WebP plugin's keys the tool sets: lossy chroma upsampled as dwebp does by default, and
// the crop and scaled size libwebp applies while decoding.
constexpr const char* kFancyUpsamplingKey = "webp.fancy_upsampling";
constexpr const char* kCropKey = "webp.crop";
constexpr const char* kScaledSizeKey = "webp.scaled_size";
// The format whose plugin reads those keys.
constexpr const char* kScalingFormat = "WEBP";

std::string joined(const std::vector<std::string>& items, const char* prefix) {
    std::string out;
    for (const auto& item : items)
        out += (out.empty() ? "" : ", ") + (prefix + item);
    return out;
}

// The extractor options of decode: every row or a failure, strips read from the top, the
// frames of an animation, the metadata's bytes unless stripped, dwebp's upsampling.
velmar::OptionMap extractorOptions(const DecodeRequest& r) {
    velmar::OptionMap options;
    options.set("webp.require_complete", true);
    options.set(velmar::keys::kReadTopDown, true);
    options.set(velmar::keys::kAnimationFrames, true);
    if (!r.strip)
        options.set(velmar::keys::kMetadataPayloads, true);
    if (r.threads)
        options.set("webp.threads", true);
    if (r.fancy)
        options.set(kFancyUpsamplingKey, true);
    return options;
}

std::shared_ptr<tessik::AnimationExtension> animationOf(const tessik::ImageView& image) {
    try {
        return std::dynamic_pointer_cast<tessik::AnimationExtension>(
            image.extension(tessik::kAnimationExtensionId));
    } catch (const tessik::Error&) {
        return nullptr;  // a still image
    }
}

void checkFrameNumber(std::uint64_t number, std::uint64_t frameCount) {
    if (number < 1 || number > frameCount) {
        throw tessik::Error(
            fmt::format("there is no frame {}: frames are 1 to {}", number, frameCount));
    }
}

// The image to decode: the image itself, or the chosen frame of an animation, which needs one.
std::shared_ptr<tessik::ImageView> chosenFrame(const std::shared_ptr<tessik::ImageView>& image,
                                               std::optional<std::uint64_t> frame) {
    const auto animation = animationOf(*image);
    if (!animation) {
        if (frame)
            checkFrameNumber(*frame, 1);
        return image;
    }
    const std::uint64_t count = animation->frameCount();
    if (!frame) {
        throw tessik::Error(fmt::format(
            "an animation of {} frames: choose one with --frame N (1 to {})", count, count));
    }
    checkFrameNumber(*frame, count);
    return animation->frame(*frame - 1);
}

// The region to decode, checked against the image before anything is allocated.
tessik::RegionX checkedRegion(const tessik::ImageView& image,
                              const std::optional<tessik::RegionX>& asked) {
    const tessik::DataType& type = image.dataType();
    if (image.shape().size() != 2 ||
        type.primitiveType() != tessik::PrimitiveTypeId::UNSIGNED_INTEGER || type.bitDepth() != 8 ||
        type.elementCount() < 1 || type.elementCount() > 4) {
        throw tessik::Error(
            fmt::format("decode writes two-dimensional images of 1 to 4 8-bit samples, not {}",
                        type.toString()));
    }
    const tessik::RegionX full = tessik::RegionX::createFullRegion(image.shape());
    const tessik::RegionX region = asked.value_or(full);
    if (!full.contains(region))
        throw tessik::InvalidArgument("Required region out of image bounds");
    return region;
}

// libwebp's scaled size of a `width` x `height` picture: a 0 takes the other side's ratio,
// rounded up; a longer side alone scales the longer of the two to it.
tessik::VectorX scaledShape(const ScaledSize& size, std::uint64_t width, std::uint64_t height) {
    std::uint64_t w = size.width, h = size.height;
    if (size.longerSide != 0) {
        w = width >= height ? size.longerSide : 0;
        h = width >= height ? 0 : size.longerSide;
    }
    if (w == 0)
        w = (width * h + height - 1) / height;
    if (h == 0)
        h = (height * w + width - 1) / width;
    return {w, h};
}

// The image as its plugin scales it while decoding (cropped to the region first, when one is
// asked), opened again from the same bytes. Only the WebP plugin offers such a read; the
// shape it gives is checked against the one asked for.
std::shared_ptr<tessik::ImageView> scaledImage(const velmar::PluginLoader& plugins,
                                               const InputImage& input, const DecodeRequest& r) {
    return about(input.name, [&] {
        if (input.format != kScalingFormat) {
            throw tessik::Error(fmt::format(
                "{} images have no scaled read: --resize and thumbnail scale WebP images as "
                "they are decoded",
                velmar::formatDisplayName(input.format)));
        }
        if (animationOf(*input.image))
            throw tessik::Error("an animation has no scaled read");
        const tessik::RegionX region = checkedRegion(*input.image, r.region);
        const tessik::VectorX shape = scaledShape(*r.scaled, region.size()[0], region.size()[1]);
        velmar::OptionMap options = extractorOptions(r);
        // Whole sides: libwebp resolves a 0 itself, the same way.
        options.set(kScaledSizeKey, fmt::format("{},{}", shape[0], shape[1]));
        if (r.region) {
            options.set(kCropKey, fmt::format("{},{},{},{}", region.origin()[0], region.origin()[1],
                                              region.size()[0], region.size()[1]));
        }
        auto scaled = reopenInputImage(plugins, input, options);
        if (scaled->shape() != shape) {
            throw tessik::Error(fmt::format("a scaled read gave {} x {} pixels instead of {} x {}",
                                            scaled->shape()[0], scaled->shape()[1], shape[0],
                                            shape[1]));
        }
        return scaled;
    });
}

// What the writer reads: the whole image as it is, read in strips from the top; a region or
// a frame decoded once into memory (nothing else writes there first), with the image's
// properties and the file's `metadata`.
std::shared_ptr<tessik::ImageView> picture(const std::shared_ptr<tessik::ImageView>& image,
                                           const tessik::RegionX& region, bool whole,
                                           std::shared_ptr<tessik::MetadataNode> metadata) {
    if (whole)
        return image;
    auto pixels = tessik::ImageViewFactory::allocate(region.size(), image->dataType());
    image->readRegion(region, pixels->buffer());
    pixels->setProperties(std::make_shared<tessik::ImageProperties>(*image->properties()));
    pixels->setMetadata(std::move(metadata));
    return pixels;
}

// Writes `region` of `image` to `output` with `writer`: read in strips when `whole`, else
// decoded first. Standard output takes what it is given at once: a picture that fails
// half-way must not leave half a file there, so it is never read in strips.
void writeImage(const velmar::PluginLoader& plugins, const OutputWriter& writer,
                const InputImage& input, const std::shared_ptr<tessik::ImageView>& image,
                const tessik::RegionX& region, bool whole, const std::string& output, bool strip) {
    const std::string target = output == "-" ? "standard output" : output;
    const auto destination = about(target, [&] { return Destination::open(plugins, output); });
    const auto pixels = withNamedFailures(
        about(input.name, [&] { return picture(image, region, whole, input.image->metadata()); }),
        input.name);
    velmar::OptionMap options;
    if (!strip)
        options.set(velmar::keys::kMetadataWrite, "all");
    about(target, [&] {
        reportNotices(target,
                      writeWith(*openWriter(writer, pixels, destination->stream(), options)),
                      std::cerr);
        destination->finish();
    });
}

// Every frame of the input, each to its name from the pattern, in order: the animation's
// decoder draws each frame once, from the file read once. A still image is one frame.
int writeEveryFrame(const velmar::PluginLoader& plugins, const OutputWriter& writer,
                    const InputImage& input, const DecodeRequest& r) {
    const FramePattern pattern(r.output);
    const auto animation = about(input.name, [&] { return animationOf(*input.image); });
    const std::uint64_t count = animation ? animation->frameCount() : 1;
    for (std::uint64_t index = 0; index < count; ++index) {
        const auto frame =
            animation ? about(input.name, [&] { return animation->frame(index); }) : input.image;
        const tessik::RegionX region =
            about(input.name, [&] { return checkedRegion(*frame, r.region); });
        const bool whole =
            !animation && region == tessik::RegionX::createFullRegion(frame->shape());
        writeImage(plugins, writer, input, frame, region, whole, pattern.name(index + 1), r.strip);
    }
    return 0;
}

}  // namespace

std::string writerExtensionFor(const velmar::PluginLoader& plugins, const std::string& output,
                               const std::optional<std::string>& to) {
    // Only the writer asked for is loaded; every one, to say which there are, when there is
    // none for it.
    const auto writes = [&](const std::string& extension) {
        return !extension.empty() && plugins.findWriterByExtension(extension) != nullptr;
    };
    if (to) {
        if (!writes(*to)) {
            throw UsageError(
                fmt::format("--to needs {}, not '{}'", joined(writerExtensions(plugins), ""), *to));
        }
        return *to;
    }
    // Standard output takes raw samples unless --to names a format.
    const std::string extension =
        output == "-" ? "raw"
                      : about(output, [&] { return velmar::ImageLocation(output).extension(); });
    if (!writes(extension)) {
        throw UsageError(
            fmt::format("OUT must end in {}, or be -", joined(writerExtensions(plugins), ".")));
    }
    return extension;
}

ScaledSize parseScaledSize(const std::string& text, const std::string& what) {
    const auto comma = text.find(',');
    ScaledSize size;
    const auto side = [&](std::string_view part, std::uint64_t& value) {
        const auto [at, error] = std::from_chars(part.data(), part.data() + part.size(), value);
        return !part.empty() && error == std::errc() && at == part.data() + part.size() &&
               value <= kMaxScaledSide;
    };
    const std::string_view all(text);
    if (comma == std::string::npos || !side(all.substr(0, comma), size.width) ||
        !side(all.substr(comma + 1), size.height) || (size.width == 0 && size.height == 0)) {
        throw UsageError(fmt::format(
            "{} needs W,H: two integers from 0 to {}, not both 0 (a 0 keeps the aspect ratio), "
            "not '{}'",
            what, kMaxScaledSide, text));
    }
    return size;
}

int decodeImage(const velmar::PluginLoader& plugins, const DecodeRequest& r) {
    const std::string target = r.output == "-" ? "standard output" : r.output;
    const OutputWriter writer = findOutputWriter(plugins, r.extension, target);
    InputImage input = openInputImage(plugins, r.input, extractorOptions(r));
    if (r.everyFrame)
        return writeEveryFrame(plugins, writer, input, r);
    // The scaled view takes the place of the first one, whose buffers go before it decodes.
    if (r.scaled)
        input.image = scaledImage(plugins, input, r);
    const auto image = r.scaled
                           ? input.image
                           : about(input.name, [&] { return chosenFrame(input.image, r.frame); });
    // A scaled image is already the region asked for.
    const std::optional<tessik::RegionX> asked = r.scaled ? std::nullopt : r.region;
    const tessik::RegionX region = about(input.name, [&] { return checkedRegion(*image, asked); });
    const bool whole =
        !r.frame && r.output != "-" && region == tessik::RegionX::createFullRegion(image->shape());
    writeImage(plugins, writer, input, image, region, whole, r.output, r.strip);
    return 0;
}

}  // namespace velmar::cli
