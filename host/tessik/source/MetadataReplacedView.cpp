// A view of another's pixels under other metadata.
#include "DerivedImageViews.h"
#include "tessik/Error.h"

namespace tessik::detail {

namespace {

// Everything is the source's (pixels, properties, extensions) but the metadata tree.
class MetadataReplacedView final : public ImageView {
public:
    // Shares both pointers and copies neither the source nor the tree.
    MetadataReplacedView(std::shared_ptr<ImageView> source, std::shared_ptr<MetadataNode> metadata)
        : m_source(std::move(source)), m_metadata(std::move(metadata)) {}

    std::shared_ptr<Extension> extension(std::uint64_t id) const override {
        return m_source->extension(id);
    }
    // Reports READ alone whatever the source supports, since this view overrides no write or
    // buffer methods.
    FlagSet<ImageCapability> capabilities() const override { return ImageCapability::READ; }
    const VectorX& shape() const override { return m_source->shape(); }
    DataType dataType() const override { return m_source->dataType(); }
    std::shared_ptr<const ImageProperties> properties() const override {
        return m_source->properties();
    }
    std::shared_ptr<MetadataNode> metadata() const override { return m_metadata; }
    // Regions pass through unchanged, because shape and data type are the source's.
    void readRegion(const RegionX& region, void* dst) override {
        m_source->readRegion(region, dst);
    }

private:
    std::shared_ptr<ImageView> m_source;
    std::shared_ptr<MetadataNode> m_metadata;
};

}  // namespace

std::shared_ptr<ImageView> makeMetadataReplacedView(std::shared_ptr<ImageView> source,
                                                    std::shared_ptr<MetadataNode> metadata) {
    // Only the source is checked: every query but metadata is forwarded to it.
    if (!source)
        throw InvalidArgument("Source view cannot be null");
    return std::make_shared<MetadataReplacedView>(std::move(source), std::move(metadata));
}

}  // namespace tessik::detail
