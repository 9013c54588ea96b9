#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "tessik/ImageView.h"

namespace tessik::detail {

// Packed samples in memory: either a caller's buffer (neither owned nor copied) or zeroed
// memory of its own. Its own comes from calloc, whose large blocks are fresh pages the system
// gives zeroed: memory becomes resident only where samples are written, so a view that is
// filled as data arrives costs what arrived.
class MemoryImageView final : public ImageView {
public:
    MemoryImageView(const VectorX& shape, const DataType& dataType, void* data, std::uint64_t size);
    MemoryImageView(const VectorX& shape, const DataType& dataType);

    std::shared_ptr<Extension> extension(std::uint64_t id) const override;
    FlagSet<ImageCapability> capabilities() const override;
    const VectorX& shape() const override { return m_shape; }
    DataType dataType() const override { return m_dataType; }
    std::shared_ptr<const ImageProperties> properties() const override { return m_properties; }
    std::shared_ptr<MetadataNode> metadata() const override { return m_metadata; }
    void setProperties(std::shared_ptr<ImageProperties> properties) override;
    void setMetadata(std::shared_ptr<MetadataNode> metadata) override;
    // Same sample count, another shape.
    void reshape(const VectorX& shape) override;
    void* buffer() override { return m_data; }
    const void* bufferReadOnly() const override { return m_data; }
    std::uint64_t bufferSize() const override { return m_size; }

private:
    VectorX m_shape;
    DataType m_dataType;
    std::shared_ptr<ImageProperties> m_properties;
    std::shared_ptr<MetadataNode> m_metadata;
    struct Free {
        void operator()(void* memory) const { std::free(memory); }
    };
    std::unique_ptr<void, Free> m_owned;
    void* m_data = nullptr;
    std::uint64_t m_size = 0;
};

// tessik::InvalidArgument unless the data type has a byte size and the image fits in memory.
std::uint64_t requiredBytes(const VectorX& shape, const DataType& dataType);

}  // namespace tessik::detail
