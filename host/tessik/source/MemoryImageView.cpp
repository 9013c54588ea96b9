/*
 * Computes the byte size an image of a given shape and data type needs, and builds an in-memory
 * image view over either a caller's buffer, checked to be large enough, or zeroed memory it
 * allocates and frees itself. Both constructors start from properties derived from the data type
 * and an empty "root" metadata tree. The setters replace those but refuse null. Reshape changes
 * only the shape and leaves the buffer as it is, so the sample count must stay the same.
 */
#include "MemoryImageView.h"

#include <fmt/format.h>
#include <limits>
#include <new>

#include "tessik/Error.h"

namespace tessik::detail {

// Starts from the bytes of one sample and multiplies by each extent, checking first that the
// product still fits in 64 bits. For example, a 4-byte type with shape {1000, 500} gives 2,000,000
// bytes. An empty shape gives one sample's bytes.
std::uint64_t requiredBytes(const VectorX& shape, const DataType& dataType) {
    if (dataType.byteCount() == 0) {
        throw InvalidArgument(fmt::format("Data type {} has no size", dataType.toString()));
    }
    std::uint64_t bytes = dataType.byteCount();
    for (std::uint64_t extent : shape) {
        // A zero extent skips the division, which would otherwise divide by zero, and makes the
        // result 0.
        if (extent != 0 && bytes > std::numeric_limits<std::uint64_t>::max() / extent) {
            throw InvalidArgument("Image too large");
        }
        bytes *= extent;
    }
    return bytes;
}

namespace {
std::shared_ptr<MetadataNode> emptyRoot() {
    return MetadataNodeFactory::create("root", nullptr);
}
}  // namespace

MemoryImageView::MemoryImageView(const VectorX& shape, const DataType& dataType, void* data,
                                 std::uint64_t size)
    : m_shape(shape),
      m_dataType(dataType),
      m_properties(ImageProperties::fromDataType(dataType)),
      m_metadata(emptyRoot()),
      m_data(data),
      m_size(size) {
    const std::uint64_t needed = requiredBytes(shape, dataType);
    // The buffer may be larger than needed. A null pointer is accepted only for an image of zero
    // bytes.
    if (size < needed || (data == nullptr && needed != 0)) {
        throw InvalidArgument(
            fmt::format("Buffer of {} bytes cannot hold an image of {} bytes", size, needed));
    }
}

MemoryImageView::MemoryImageView(const VectorX& shape, const DataType& dataType)
    : m_shape(shape),
      m_dataType(dataType),
      m_properties(ImageProperties::fromDataType(dataType)),
      m_metadata(emptyRoot()) {
    m_size = requiredBytes(shape, dataType);
    if (m_size > 0) {
        // calloc makes every sample start at zero. An image of zero bytes allocates nothing and
        // keeps m_data null.
        m_owned.reset(std::calloc(m_size, 1));
        if (!m_owned)
            throw std::bad_alloc();
        m_data = m_owned.get();
    }
}

std::shared_ptr<Extension> MemoryImageView::extension(std::uint64_t id) const {
    // This view offers no extensions, so every id throws.
    throw Error(fmt::format("Extension {} not found", id));
}

FlagSet<ImageCapability> MemoryImageView::capabilities() const {
    return {ImageCapability::READ, ImageCapability::WRITE, ImageCapability::BUFFER,
            ImageCapability::RESHAPE};
}

void MemoryImageView::setProperties(std::shared_ptr<ImageProperties> properties) {
    if (!properties)
        throw InvalidArgument("Image properties cannot be null");
    m_properties = std::move(properties);
}

void MemoryImageView::setMetadata(std::shared_ptr<MetadataNode> metadata) {
    if (!metadata)
        throw InvalidArgument("Image metadata cannot be null");
    m_metadata = std::move(metadata);
}

void MemoryImageView::reshape(const VectorX& shape) {
    // Only the pixel count is compared: {4, 6} may become {8, 3} (24 each), but not {5, 5}.
    if (shape.product() != m_shape.product()) {
        throw InvalidArgument("Reshape must keep the number of pixels");
    }
    m_shape = shape;
}

}  // namespace tessik::detail
