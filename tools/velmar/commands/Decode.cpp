// velmar decode: an image, a region of it or a frame of an animation, written by the writer
// plugin of OUT's extension: a picture file, an upload or a picture on standard output.
#include <fmt/format.h>
#include <optional>

#include "ArgumentValues.h"
#include "Commands.h"
#include "Conversion.h"
#include "Failure.h"
#include "UsageError.h"
#include "input/InputImage.h"
#include "input/NamedView.h"
#include "output/Destination.h"
#include "tessik/AnimationExtension.h"
#include "tessik/Error.h"
#include "tessik/ImageViewFactory.h"
#include "velmar/ImageLocation.h"
#include "velmar/OptionKeys.h"

namespace velmar::cli {

namespace {

// What the command line asks for.
struct Request {
    std::string input;
    std::string output;
    std::string extension;  // the writer's: OUT's, or --to's
    std::optional<tessik::RegionX> region;
    std::optional<std::uint64_t> frame;
    bool strip = false;
    bool threads = false;  // decode with a second thread
};

std::string joined(const std::vector<std::string>& items, const char* prefix) {
    std::string out;
    for (const auto& item : items)
        out += (out.empty() ? "" : ", ") + (prefix + item);
    return out;
}

Request request(const velmar::PluginLoader& plugins, const ParsedArguments& args) {
    Request r;
    const auto& positional = args.positional();
    const auto named = args.value("-o");
    if (positional.size() != (named ? 1u : 2u))
        throw UsageError("decode needs IMAGE and OUT (or IMAGE -o OUT)");
    r.input = positional[0];
    r.output = named ? *named : positional[1];
    // Only the writer asked for is loaded; every one, to say which there are, when there is
    // none for it.
    const auto writes = [&](const std::string& extension) {
        return !extension.empty() && plugins.findWriterByExtension(extension) != nullptr;
    };
    if (const auto to = args.value("--to")) {
        if (!writes(*to)) {
            throw UsageError(
                fmt::format("--to needs {}, not '{}'", joined(writerExtensions(plugins), ""), *to));
        }
        r.extension = *to;
    } else {
        // Standard output takes raw samples unless --to names a format.
        r.extension = r.output == "-" ? "raw" : about(r.output, [&] {
            return velmar::ImageLocation(r.output).extension();
        });
        if (!writes(r.extension)) {
            throw UsageError(
                fmt::format("OUT must end in {}, or be -", joined(writerExtensions(plugins), ".")));
        }
    }
    if (const auto text = args.value("--region"))
        r.region = parseRegion(*text);
    if (const auto text = args.value("--frame")) {
        const std::int64_t frame = parseInteger(*text, "--frame");
        if (frame < 1)
            throw UsageError(fmt::format("--frame counts from 1, not '{}'", *text));
        r.frame = static_cast<std::uint64_t>(frame);
    }
    r.strip = args.has("--strip");
    r.threads = args.has("--threads");
    return r;
}

// The extractor options of decode: every row or a failure, strips read from the top, the
// frames of an animation, and the metadata's bytes unless stripped.
velmar::OptionMap extractorOptions(const Request& r) {
    velmar::OptionMap options;
    options.set("webp.require_complete", true);
    options.set(velmar::keys::kReadTopDown, true);
    options.set(velmar::keys::kAnimationFrames, true);
    if (!r.strip)
        options.set(velmar::keys::kMetadataPayloads, true);
    if (r.threads)
        options.set("webp.threads", true);
    return options;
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
    std::shared_ptr<tessik::AnimationExtension> animation;
    try {
        animation = std::dynamic_pointer_cast<tessik::AnimationExtension>(
            image->extension(tessik::kAnimationExtensionId));
    } catch (const tessik::Error&) {
        // a still image
    }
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

}  // namespace

int runDecode(const Invocation& invocation) {
    const Request r = request(invocation.plugins, invocation.args);
    const std::string target = r.output == "-" ? "standard output" : r.output;
    const OutputWriter writer = findOutputWriter(invocation.plugins, r.extension, target);
    const InputImage input = openInputImage(invocation.plugins, r.input, extractorOptions(r));
    const auto image = about(input.name, [&] { return chosenFrame(input.image, r.frame); });
    const tessik::RegionX region =
        about(input.name, [&] { return checkedRegion(*image, r.region); });
    // Standard output takes what it is given at once: a picture that fails half-way must not
    // leave half a file there, so it is decoded before anything is written.
    const bool whole =
        !r.frame && r.output != "-" && region == tessik::RegionX::createFullRegion(image->shape());
    const auto destination =
        about(target, [&] { return Destination::open(invocation.plugins, r.output); });
    const auto pixels = withNamedFailures(
        about(input.name, [&] { return picture(image, region, whole, input.image->metadata()); }),
        input.name);
    velmar::OptionMap options;
    if (!r.strip)
        options.set(velmar::keys::kMetadataWrite, "all");
    about(target, [&] {
        reportNotices(target,
                      writeWith(*openWriter(writer, pixels, destination->stream(), options)));
        destination->finish();
    });
    return 0;
}

}  // namespace velmar::cli
