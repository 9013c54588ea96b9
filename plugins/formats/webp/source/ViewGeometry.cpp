/*
 * Parses the crop and scaled-size options into a ViewGeometry for a picture of a given size. Each
 * option is checked against the picture and kMaxScaledSide, and a bad one throws
 * tessik::InvalidArgument quoting its text. A scaled side given as 0 is derived from the crop's
 * aspect ratio, so the crop is read first. shape() then reports the scaled size if there is one,
 * else the crop's.
 */
#include "ViewGeometry.h"

#include <fmt/format.h>
#include <charconv>
#include <vector>

#include "tessik/Error.h"

namespace velmar::webp {

namespace {

constexpr const char* kCropKey = "webp.crop";
constexpr const char* kScaledSizeKey = "webp.scaled_size";

// The comma-separated non-negative integers of `text`, exactly `count` of them; none when the
// text is anything else.
std::vector<std::uint64_t> integers(const std::string& text, std::size_t count) {
    std::vector<std::uint64_t> values;
    const char* at = text.data();
    const char* const end = text.data() + text.size();
    // Each value after the first must follow exactly one comma, so an empty field as in "1,,2"
    // fails.
    while (values.size() < count) {
        if (values.size() > 0) {
            if (at == end || *at != ',')
                return {};
            ++at;
        }
        std::uint64_t value = 0;
        // from_chars accepts no sign or leading space, so "-1" or " 1" fails, and a value too
        // large for 64 bits reports an error.
        const auto [next, error] = std::from_chars(at, end, value);
        if (error != std::errc() || next == at)
            return {};
        values.push_back(value);
        at = next;
    }
    // Trailing text, such as a fifth value when four are wanted, rejects the whole text.
    return at == end ? values : std::vector<std::uint64_t>{};
}

// libwebp's scaled size: a 0 takes the other side's ratio, rounded up.
std::uint64_t proportional(std::uint64_t side, std::uint64_t other, std::uint64_t otherScaled) {
    // This rounds up by adding other - 1 before dividing: a 301 x 200 crop scaled to height 100
    // gets width (30100 + 199) / 200 = 151.
    return (side * otherScaled + other - 1) / other;
}

}  // namespace

tessik::VectorX ViewGeometry::shape() const {
    if (scaled)
        return {scaledWidth, scaledHeight};
    return {cropWidth, cropHeight};
}

bool asksForGeometry(const velmar::OptionMap& options) {
    return options.has(kCropKey) || options.has(kScaledSizeKey);
}

ViewGeometry readViewGeometry(const velmar::OptionMap& options, std::uint64_t width,
                              std::uint64_t height) {
    ViewGeometry geometry;
    // Without options the crop is the whole picture, which is what the extractor takes as its
    // default geometry.
    geometry.cropWidth = width;
    geometry.cropHeight = height;
    if (options.has(kCropKey)) {
        const std::string text = options.getString(kCropKey);
        const auto crop = integers(text, 4);
        if (crop.empty()) {
            throw tessik::InvalidArgument(
                fmt::format("{} must be \"X,Y,W,H\", not \"{}\"", kCropKey, text));
        }
        // Sides are compared with what is left after the origin, so X + W is never computed and
        // cannot overflow. The origin being below the size keeps the subtraction from wrapping.
        // For example, with width 100, X 90 and W 10 pass but W 11 fails.
        if (crop[2] == 0 || crop[3] == 0 || crop[0] >= width || crop[1] >= height ||
            crop[2] > width - crop[0] || crop[3] > height - crop[1]) {
            throw tessik::InvalidArgument(
                fmt::format("{} \"{}\" is not a rectangle of the {} x {} picture", kCropKey, text,
                            width, height));
        }
        geometry.cropped = true;
        geometry.cropX = crop[0];
        geometry.cropY = crop[1];
        geometry.cropWidth = crop[2];
        geometry.cropHeight = crop[3];
    }
    if (options.has(kScaledSizeKey)) {
        const std::string text = options.getString(kScaledSizeKey);
        const auto size = integers(text, 2);
        if (size.empty() || (size[0] == 0 && size[1] == 0)) {
            throw tessik::InvalidArgument(
                fmt::format("{} must be \"W,H\" (a 0 keeps the aspect ratio), not \"{}\"",
                            kScaledSizeKey, text));
        }
        // Checked before the products below, which the check keeps small.
        if (size[0] > kMaxScaledSide || size[1] > kMaxScaledSide) {
            throw tessik::InvalidArgument(fmt::format("{} \"{}\" has a side over {} pixels",
                                                      kScaledSizeKey, text, kMaxScaledSide));
        }
        geometry.scaled = true;
        // The ratio is the crop's, not the whole picture's. Since both sides being 0 was rejected,
        // the other scaled side is always given here.
        geometry.scaledWidth =
            size[0] != 0 ? size[0] : proportional(geometry.cropWidth, geometry.cropHeight, size[1]);
        geometry.scaledHeight =
            size[1] != 0 ? size[1] : proportional(geometry.cropHeight, geometry.cropWidth, size[0]);
        // A derived side can still pass the limit: a 16000 x 100 crop with "0,200" gives a width
        // of 32000.
        if (geometry.scaledWidth > kMaxScaledSide || geometry.scaledHeight > kMaxScaledSide) {
            throw tessik::InvalidArgument(fmt::format(
                "{} \"{}\" makes a picture of {} x {} pixels, a side over {}", kScaledSizeKey, text,
                geometry.scaledWidth, geometry.scaledHeight, kMaxScaledSide));
        }
    }
    return geometry;
}

}  // namespace velmar::webp
