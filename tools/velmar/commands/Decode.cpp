// velmar decode: an image, a region of it or a frame of an animation, as a picture file, an
// upload or a picture on standard output.
#include <fmt/format.h>
#include <iostream>
#include <optional>

#include "ArgumentValues.h"
#include "Commands.h"
#include "Failure.h"
#include "ImageInput.h"
#include "InputBytes.h"
#include "UsageError.h"
#include "output/Destination.h"
#include "pictures/PictureFiles.h"
#include "tessik/Error.h"
#include "velmar/ImageLocation.h"
#include "webp/AnimationFrames.h"

namespace velmar::cli {

namespace {

// What the command line asks for.
struct Request {
    std::string input;
    std::string output;
    std::string format;  // a picture format: "png", "ppm", "pam" or "raw"
    std::optional<tessik::RegionX> region;
    std::optional<std::uint64_t> frame;
    bool strip = false;
    bool threads = false;  // decode with a second thread
};

Request request(const ParsedArguments& args) {
    Request r;
    const auto& positional = args.positional();
    const auto named = args.value("-o");
    if (positional.size() != (named ? 1u : 2u))
        throw UsageError("decode needs IMAGE and OUT (or IMAGE -o OUT)");
    r.input = positional[0];
    r.output = named ? *named : positional[1];
    if (const auto to = args.value("--to")) {
        if (!isPictureFormat(*to))
            throw UsageError(fmt::format("--to needs png, ppm, pam or raw, not '{}'", *to));
        r.format = *to;
    } else {
        // Standard output takes raw samples unless --to names a format.
        r.format = r.output == "-" ? "raw" : about(r.output, [&] {
            return velmar::ImageLocation(r.output).extension();
        });
        if (!isPictureFormat(r.format))
            throw UsageError("OUT must end in .ppm, .pam, .png or .raw, or be -");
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

// The region's pixels: of a still image through the extractor, into a buffer nothing else
// writes first; of an animation, from the canvas after the chosen frame (RGBA).
Pixels decode(const InputImage& input, const tessik::RegionX& region,
              std::optional<std::uint64_t> frame, bool threads) {
    const WebPContainer& container = input.container;
    if (container.animated) {
        if (!frame) {
            throw tessik::Error(
                fmt::format("an animation of {} frames: choose one with --frame N (1 to {})",
                            container.frameCount(), container.frameCount()));
        }
        checkFrameNumber(*frame, container.frameCount());
        return AnimationFrames(readAllBytes(*input.bytes)).frame(*frame, region, threads);
    }
    if (frame)
        checkFrameNumber(*frame, 1);
    Pixels pixels(region.size()[0], region.size()[1], input.image->dataType().elementCount(),
                  kPictureHeaderRoom);
    input.image->readRegion(region, pixels.data());
    return pixels;
}

// The metadata chunks the picture file gets: what a PNG file can hold, unless stripped.
PictureMetadata metadataFor(const InputImage& input, const Request& r) {
    PictureMetadata metadata;
    if (r.strip || r.format != "png")
        return metadata;
    const std::pair<const char*, std::vector<std::uint8_t>*> chunks[] = {
        {"ICCP", &metadata.icc}, {"EXIF", &metadata.exif}, {"XMP ", &metadata.xmp}};
    for (const auto& [id, payload] : chunks) {
        if (const WebPChunk* chunk = input.container.find(id))
            *payload = readChunkPayload(*input.bytes, *chunk);
    }
    return metadata;
}

}  // namespace

int runDecode(const Invocation& invocation) {
    const Request r = request(invocation.args);
    const InputImage input = openInputImage(invocation.plugins, r.input, r.threads);
    const tessik::RegionX region =
        about(input.name, [&] { return checkedRegion(*input.image, r.region); });
    const PictureMetadata metadata = about(input.name, [&] { return metadataFor(input, r); });
    const std::string target = r.output == "-" ? "standard output" : r.output;
    const auto destination =
        about(target, [&] { return Destination::open(invocation.plugins, r.output); });
    Pixels pixels = about(input.name, [&] { return decode(input, region, r.frame, r.threads); });
    about(target, [&] {
        writePicture(pixels, r.format, destination->bytes(), metadata,
                     [&](const std::string& notice) {
                         std::cerr << "velmar: " << target << ": " << notice << "\n";
                     });
        destination->finish();
    });
    return 0;
}

}  // namespace velmar::cli
