/*
 * Tests prepareImage and prepareImageOrStack on small views built in memory. A two-dimensional
 * image comes back as the same object. Any other shape is accepted only when it has a channel
 * axis, which is folded into the element count of each pixel. A null view, an image that lacks the
 * READ capability, and axis sets with no channel axis are refused with exact messages. Only
 * prepareImageOrStack takes a multi-image view, and only a readable one, which it turns into a
 * single stacked image.
 */
#include "ImagePreparation.h"

#include <gtest/gtest.h>

#include "ExpectThrow.h"
#include "tessik/Error.h"
#include "tessik/ImageViewFactory.h"

using velmar::common::prepareImage;
using velmar::common::prepareImageOrStack;

namespace {

// Allocates a zero-filled UINT8 view of `shape` and labels its axes with `axes`, so each case can
// say which axis holds channels.
std::shared_ptr<tessik::ImageView> image(tessik::VectorX shape,
                                         std::vector<tessik::ImageDimension> axes) {
    auto view =
        tessik::ImageViewFactory::allocate(shape, tessik::DataType(tessik::DataTypeId::UINT8));
    auto properties = tessik::ImageProperties::fromDataType(view->dataType());
    properties->imageInfo().setAxesInterpretation(tessik::ImageType(std::move(axes)));
    view->setProperties(properties);
    return view;
}

using D = tessik::ImageDimension;

TEST(PrepareImage, PassesATwoDimensionalImageUnchanged) {
    const auto grey = image({3, 2}, {D::WIDTH, D::HEIGHT});
    // Comparing the shared pointers checks that the same object comes back, not a copy.
    EXPECT_EQ(prepareImage(grey), grey);
    EXPECT_EQ(prepareImageOrStack(grey), grey);
}

TEST(PrepareImage, AssemblesTheChannelAxisOfAnyOtherDimensionCount) {
    struct Case {
        tessik::VectorX shape;
        std::vector<D> axes;
        tessik::VectorX prepared;
        std::uint32_t elements;
    } cases[] = {
        {{3, 2, 4}, {D::WIDTH, D::HEIGHT, D::CHANNEL}, {3, 2}, 4},
        {{3}, {D::CHANNEL}, {}, 3},  // 1-D: one pixel
        {{3, 2, 3, 2}, {D::WIDTH, D::HEIGHT, D::CHANNEL, D::DEPTH}, {3, 2, 2}, 3},  // 4-D
    };
    for (const auto& c : cases) {
        const auto prepared = prepareImage(image(c.shape, c.axes));
        EXPECT_EQ(prepared->shape(), c.prepared);
        EXPECT_EQ(prepared->dataType().elementCount(), c.elements);
    }
}

TEST(PrepareImage, RefusesWhatCannotBeEncoded) {
    // A depth axis with no channel axis, and a one-dimensional width, are both rejected.
    EXPECT_THROW_EXACT(prepareImage(image({3, 2, 2}, {D::WIDTH, D::HEIGHT, D::DEPTH})),
                       tessik::Error, "Unsupported image dimension");
    EXPECT_THROW_EXACT(prepareImage(image({3}, {D::WIDTH})), tessik::Error,
                       "Unsupported image dimension");
    EXPECT_THROW_EXACT(prepareImage(nullptr), tessik::Error, "Unsupported view type");
    EXPECT_THROW_EXACT(prepareImageOrStack(nullptr), tessik::Error, "Unsupported view type");
}

// A two-image stack whose READ capability follows `readable`; both indices return the same 2x2
// UINT8 view.
class Stack final : public tessik::MultiImageView {
public:
    explicit Stack(bool readable) : m_readable(readable) {}
    // Any extension id throws, since the tests never need one.
    std::shared_ptr<tessik::Extension> extension(std::uint64_t) const override {
        throw tessik::Error("none");
    }
    tessik::FlagSet<tessik::MultiImageCapability> capabilities() const override {
        return m_readable ? tessik::MultiImageCapability::READ
                          : tessik::FlagSet<tessik::MultiImageCapability>();
    }
    std::uint64_t imageCount() const override { return 2; }
    std::shared_ptr<tessik::ImageView> image(std::uint64_t) const override { return m_image; }

private:
    bool m_readable;
    std::shared_ptr<tessik::ImageView> m_image =
        tessik::ImageViewFactory::allocate({2, 2}, tessik::DataType(tessik::DataTypeId::UINT8));
};

TEST(PrepareImageOrStack, StacksAReadableMultiImageView) {
    // Two 2x2 images stack into shape {2, 2, 2}, with the image count as the last axis.
    EXPECT_EQ(prepareImageOrStack(std::make_shared<Stack>(true))->shape(),
              (tessik::VectorX{2, 2, 2}));
    EXPECT_THROW_EXACT(prepareImageOrStack(std::make_shared<Stack>(false)), tessik::Error,
                       "Impossible to read the stack");
    EXPECT_THROW_EXACT(prepareImage(std::make_shared<Stack>(true)), tessik::Error,
                       "Unsupported view type");
}

// A 2-D image that says it cannot be read.
class UnreadableImage final : public tessik::ImageView {
public:
    std::shared_ptr<tessik::Extension> extension(std::uint64_t) const override {
        throw tessik::Error("none");
    }
    // An empty flag set, so the READ capability is absent.
    tessik::FlagSet<tessik::ImageCapability> capabilities() const override { return {}; }
    const tessik::VectorX& shape() const override { return m_shape; }
    tessik::DataType dataType() const override {
        return tessik::DataType(tessik::DataTypeId::UINT8);
    }
    std::shared_ptr<const tessik::ImageProperties> properties() const override {
        return tessik::ImageProperties::fromDataType(dataType());
    }
    std::shared_ptr<tessik::MetadataNode> metadata() const override { return nullptr; }

private:
    tessik::VectorX m_shape{3, 2};
};

TEST(PrepareImageOrStack, RefusesAnImageThatCannotBeRead) {
    // Both functions check readability before anything else, and report it with the same message.
    EXPECT_THROW_EXACT(prepareImageOrStack(std::make_shared<UnreadableImage>()), tessik::Error,
                       "Image is not readable");
    EXPECT_THROW_EXACT(prepareImage(std::make_shared<UnreadableImage>()), tessik::Error,
                       "Image is not readable");
}

}  // namespace
