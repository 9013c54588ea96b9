// ImageViewFactory::orient, the picture as an EXIF orientation says to show it, against the
// turns and mirrors each orientation is made of; and withMetadata, the same pixels under
// another metadata tree.
#include <gtest/gtest.h>

#include <functional>
#include <numeric>
#include <vector>

#include "ExpectThrow.h"
#include "ShownPicture.h"
#include "tessik/Error.h"
#include "tessik/ImageViewFactory.h"
#include "tessik/MetadataPayloads.h"

using tessik::DataType;
using tessik::DataTypeId;
using tessik::ImageViewFactory;
using tessik::RegionX;
using tessik::VectorX;

namespace {

using velmar::test::PackedPicture;

// A stored picture whose pixels are their own x and y.
PackedPicture stored(std::uint64_t width, std::uint64_t height) {
    // Each pixel is two bytes, its x then its y, so any pixel read from a turned view names the
    // stored pixel it came from.
    PackedPicture picture{width, height, 2, {}};
    for (std::uint64_t y = 0; y < height; ++y) {
        for (std::uint64_t x = 0; x < width; ++x) {
            picture.samples.push_back(static_cast<std::uint8_t>(x));
            picture.samples.push_back(static_cast<std::uint8_t>(y));
        }
    }
    return picture;
}

// The view reads picture.samples in place, so the picture must outlive the view.
std::shared_ptr<tessik::ImageView> viewOf(PackedPicture& picture) {
    return ImageViewFactory::fromBuffer({picture.width, picture.height},
                                        DataType(DataTypeId::UINT8X2), picture.samples.data(),
                                        picture.samples.size());
}

std::vector<std::uint8_t> read(tessik::ImageView& view, const RegionX& region) {
    // The buffer holds one pixel's bytes for each element of the region.
    std::vector<std::uint8_t> out(region.elementCount() * view.dataType().byteCount());
    view.readRegion(region, out.data());
    return out;
}

TEST(ImageViewOrient, EachOrientationShowsThePictureAsExifDefinesIt) {
    // The picture is not square, so orientations that swap axes also change the shape, from 7x4 to
    // 4x7.
    PackedPicture picture = stored(7, 4);
    for (int orientation = 1; orientation <= 8; ++orientation) {
        SCOPED_TRACE(orientation);
        const PackedPicture expected = velmar::test::shownPicture(picture, orientation);
        const auto view = ImageViewFactory::orient(viewOf(picture), orientation);
        ASSERT_EQ(view->shape(), (VectorX{expected.width, expected.height}));
        EXPECT_EQ(read(*view, RegionX::createFullRegion(view->shape())), expected.samples);
        // Any region is that part of the whole.
        const RegionX region({1, 1}, {expected.width - 2, expected.height - 1});
        std::vector<std::uint8_t> part;
        for (std::uint64_t y = 1; y < expected.height; ++y) {
            for (std::uint64_t x = 1; x + 1 < expected.width; ++x) {
                const std::uint8_t* pixel = expected.at(x, y);
                part.insert(part.end(), pixel, pixel + 2);
            }
        }
        EXPECT_EQ(read(*view, region), part);
    }
}

TEST(ImageViewOrient, KeepsTypePropertiesAndMetadataAndRefusesWhatItCannotTurn) {
    PackedPicture picture = stored(3, 2);
    auto source = viewOf(picture);
    source->setMetadata(tessik::MetadataPayloads{{}, std::string("exif"), {}}.toTree());
    // Orientation 6 swaps the axes, so the 3x2 picture is shown as 2x3.
    const auto view = ImageViewFactory::orient(source, 6);
    EXPECT_EQ(view->dataType(), DataType(DataTypeId::UINT8X2));
    EXPECT_EQ(view->metadata(), source->metadata());
    // A width of 3 is outside the turned width of 2, so the bounds check must fail before the null
    // buffer is written.
    EXPECT_THROW(view->readRegion(RegionX({0, 0}, {3, 3}), nullptr), tessik::InvalidArgument);
    // These values lie just outside the range 1 to 8, on both sides and at zero.
    for (const int orientation : {0, 9, -1}) {
        EXPECT_THROW_EXACT(ImageViewFactory::orient(source, orientation), tessik::InvalidArgument,
                           "Orientation " + std::to_string(orientation) +
                               " out of range: EXIF orientations are 1 to 8");
    }
    std::vector<std::uint8_t> volume(8);
    const auto cube =
        ImageViewFactory::fromBuffer({2, 2, 2}, DataType(DataTypeId::UINT8), volume.data(), 8);
    // Only two-axis views can be oriented, so a three-axis volume is refused.
    EXPECT_THROW_EXACT(ImageViewFactory::orient(cube, 6), tessik::InvalidArgument,
                       "Only a picture of 2 axes can be turned, not one of 3");
}

TEST(ImageViewWithMetadata, GivesTheSamePixelsUnderAnotherTree) {
    PackedPicture picture = stored(3, 2);
    auto source = viewOf(picture);
    // Only the first field, the ICC payload, is set, so this tree differs from the source's own
    // metadata.
    const auto tree = tessik::MetadataPayloads{std::string("icc"), {}, {}}.toTree();
    const auto view = ImageViewFactory::withMetadata(source, tree);
    EXPECT_EQ(view->metadata(), tree);
    EXPECT_EQ(view->shape(), source->shape());
    EXPECT_EQ(read(*view, RegionX({1, 0}, {2, 2})), read(*source, RegionX({1, 0}, {2, 2})));
    // The source keeps its own metadata; withMetadata leaves it unchanged.
    EXPECT_NE(source->metadata(), tree);
    // A null source is refused.
    EXPECT_THROW(ImageViewFactory::withMetadata(nullptr, tree), tessik::InvalidArgument);
}

}  // namespace
