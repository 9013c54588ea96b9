// velmar decode: an image, or a region of it, as a picture file, an upload or raw samples.
#include <fmt/format.h>
#include <optional>

#include "ArgumentValues.h"
#include "Commands.h"
#include "Failure.h"
#include "ImageInput.h"
#include "UsageError.h"
#include "output/Destination.h"
#include "pictures/PictureFiles.h"
#include "tessik/Error.h"
#include "velmar/ImageLocation.h"

namespace velmar::cli {

namespace {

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

// The region's pixels, decoded into a buffer nothing else writes first.
Pixels decode(tessik::ImageView& image, const tessik::RegionX& region) {
    Pixels pixels(region.size()[0], region.size()[1], image.dataType().elementCount());
    image.readRegion(region, pixels.data());
    return pixels;
}

}  // namespace

int runDecode(const Invocation& invocation) {
    const auto& args = invocation.args;
    if (args.positional().size() != 2)
        throw UsageError("decode needs IMAGE and OUT");
    const std::string& input = args.positional()[0];
    const std::string& output = args.positional()[1];
    const std::string format =
        output == "-" ? "raw"
                      : about(output, [&] { return velmar::ImageLocation(output).extension(); });
    if (!isPictureFormat(format))
        throw UsageError("OUT must end in .ppm, .pam, .png or .raw, or be -");
    std::optional<tessik::RegionX> asked;
    if (const auto text = args.value("--region"))
        asked = parseRegion(*text);

    const auto image = openInputImage(invocation.plugins, input);
    const tessik::RegionX region = about(input, [&] { return checkedRegion(*image, asked); });
    const std::string target = output == "-" ? "standard output" : output;
    const auto destination =
        about(target, [&] { return Destination::open(invocation.plugins, output); });
    const Pixels pixels = about(input, [&] { return decode(*image, region); });
    about(target, [&] {
        writePicture(pixels, format, destination->bytes());
        destination->finish();
    });
    return 0;
}

}  // namespace velmar::cli
