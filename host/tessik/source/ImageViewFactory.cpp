/*
 * Builds image views of three kinds: a view over the caller's buffer, one over newly allocated
 * storage, and a full in-memory copy of another view. It also makes derived views: one channel,
 * subsampled, assembled channels, a stack, an orientation, or replaced metadata. The detail make
 * functions build these, and each gets the source view as given. Only copyInMemory reads pixels
 * here.
 */
#include "tessik/ImageViewFactory.h"

#include "DerivedImageViews.h"
#include "MemoryImageView.h"
#include "tessik/Error.h"

namespace tessik {

std::shared_ptr<ImageView> ImageViewFactory::fromBuffer(const VectorX& shape,
                                                        const DataType& dataType, void* data,
                                                        std::uint64_t size) {
    return std::make_shared<detail::MemoryImageView>(shape, dataType, data, size);
}

std::shared_ptr<ImageView> ImageViewFactory::allocate(const VectorX& shape,
                                                      const DataType& dataType) {
    return std::make_shared<detail::MemoryImageView>(shape, dataType);
}

std::shared_ptr<ImageView> ImageViewFactory::copyInMemory(const std::shared_ptr<ImageView>& view) {
    // A null source fails before anything is allocated.
    if (!view)
        throw InvalidArgument("Source view cannot be null");
    auto copy = std::make_shared<detail::MemoryImageView>(view->shape(), view->dataType());
    // One readRegion over the full region fills the copy's buffer, which has the source's shape
    // and data type.
    view->readRegion(RegionX::createFullRegion(view->shape()), copy->buffer());
    if (auto properties = view->properties()) {
        // The properties are copied into a new object, so changing the copy's properties leaves
        // the source's alone.
        copy->setProperties(std::make_shared<ImageProperties>(*properties));
    }
    // Metadata is not copied: both views hold the same node.
    if (auto metadata = view->metadata())
        copy->setMetadata(metadata);
    return copy;
}

std::shared_ptr<ImageView> ImageViewFactory::extractChannel(const std::shared_ptr<ImageView>& view,
                                                            std::uint32_t index) {
    return detail::makeChannelView(view, index);
}

std::shared_ptr<ImageView> ImageViewFactory::subSample(const std::shared_ptr<ImageView>& view,
                                                       std::uint64_t factor) {
    return detail::makeSubSampledView(view, factor);
}

std::shared_ptr<ImageView> ImageViewFactory::assembleChannels(
    const std::shared_ptr<ImageView>& view) {
    return detail::makeAssembledView(view);
}

std::shared_ptr<ImageView> ImageViewFactory::stack(const std::shared_ptr<MultiImageView>& stack) {
    return detail::makeStackedView(stack);
}

std::shared_ptr<ImageView> ImageViewFactory::orient(const std::shared_ptr<ImageView>& view,
                                                    int orientation) {
    return detail::makeOrientedView(view, orientation);
}

std::shared_ptr<ImageView> ImageViewFactory::withMetadata(const std::shared_ptr<ImageView>& view,
                                                          std::shared_ptr<MetadataNode> metadata) {
    return detail::makeMetadataReplacedView(view, std::move(metadata));
}

std::shared_ptr<ImageView> ImageViewProvider::toImage(const std::shared_ptr<View>& view) {
    // dynamic_pointer_cast gives null when the view is not an ImageView, so callers must check the
    // result rather than expect an exception.
    return std::dynamic_pointer_cast<ImageView>(view);
}

}  // namespace tessik
