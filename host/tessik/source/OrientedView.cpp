// The picture as an EXIF orientation says to show it: turned and mirrored, read lazily.
#include <fmt/format.h>
#include <algorithm>
#include <cstring>
#include <vector>

#include "DerivedImageViews.h"
#include "tessik/Error.h"

namespace tessik::detail {

namespace {

// Where the pixel (x, y) of the shown picture lies in the stored one of `width` x `height`,
// for each EXIF orientation: 1 as stored, 2 mirrored left to right, 3 turned half way, 4
// mirrored top to bottom, 5 mirrored along the main diagonal, 6 turned a quarter clockwise, 7
// mirrored along the other diagonal, 8 turned a quarter anticlockwise.
struct Point {
    std::uint64_t x, y;
};
Point storedPoint(int orientation, std::uint64_t width, std::uint64_t height, std::uint64_t x,
                  std::uint64_t y) {
    switch (orientation) {
        case 2:
            return {width - 1 - x, y};
        case 3:
            return {width - 1 - x, height - 1 - y};
        case 4:
            return {x, height - 1 - y};
        case 5:
            return {y, x};
        case 6:
            return {y, height - 1 - x};
        case 7:
            return {width - 1 - y, height - 1 - x};
        case 8:
            return {width - 1 - y, x};
        default:
            return {x, y};
    }
}

bool swapsAxes(int orientation) {
    return orientation >= 5;
}

class OrientedView final : public DerivedImageView {
public:
    OrientedView(std::shared_ptr<ImageView> source, int orientation, VectorX shape,
                 std::shared_ptr<ImageProperties> properties)
        : DerivedImageView(std::move(shape), source->dataType(), std::move(properties),
                           source->metadata()),
          m_source(std::move(source)),
          m_orientation(orientation) {}

private:
    // Reads the stored pixels under the region (their bounding box) and places each.
    void compute(const RegionX& region, std::uint8_t* dst) override {
        if (region.elementCount() == 0)
            return;
        const std::uint64_t width = m_source->shape()[0], height = m_source->shape()[1];
        const std::uint64_t x0 = region.origin()[0], y0 = region.origin()[1];
        const std::uint64_t w = region.size()[0], h = region.size()[1];
        const Point a = storedPoint(m_orientation, width, height, x0, y0);
        const Point b = storedPoint(m_orientation, width, height, x0 + w - 1, y0 + h - 1);
        const Point first = {std::min(a.x, b.x), std::min(a.y, b.y)};
        const std::uint64_t boxWidth = std::max(a.x, b.x) - first.x + 1;
        const std::uint64_t boxHeight = std::max(a.y, b.y) - first.y + 1;
        const std::uint64_t pixelBytes = m_source->dataType().byteCount();
        std::vector<std::uint8_t> stored(boxWidth * boxHeight * pixelBytes);
        m_source->readRegion(RegionX({first.x, first.y}, {boxWidth, boxHeight}), stored.data());
        for (std::uint64_t y = 0; y < h; ++y) {
            for (std::uint64_t x = 0; x < w; ++x) {
                const Point at = storedPoint(m_orientation, width, height, x0 + x, y0 + y);
                std::memcpy(
                    dst + (y * w + x) * pixelBytes,
                    stored.data() + ((at.y - first.y) * boxWidth + at.x - first.x) * pixelBytes,
                    pixelBytes);
            }
        }
    }

    std::shared_ptr<ImageView> m_source;
    int m_orientation;
};

}  // namespace

std::shared_ptr<ImageView> makeOrientedView(std::shared_ptr<ImageView> source, int orientation) {
    if (!source)
        throw InvalidArgument("Source view cannot be null");
    if (orientation < 1 || orientation > 8) {
        throw InvalidArgument(
            fmt::format("Orientation {} out of range: EXIF orientations are 1 to 8", orientation));
    }
    if (source->dimensionCount() != 2) {
        throw InvalidArgument(fmt::format("Only a picture of 2 axes can be turned, not one of {}",
                                          source->dimensionCount()));
    }
    VectorX shape = source->shape();
    if (swapsAxes(orientation))
        std::swap(shape[0], shape[1]);
    auto properties = ImageProperties::fromDataType(source->dataType());
    if (auto stored = source->properties())
        properties->imageInfo() = stored->imageInfo();
    return std::make_shared<OrientedView>(std::move(source), orientation, std::move(shape),
                                          std::move(properties));
}

}  // namespace tessik::detail
