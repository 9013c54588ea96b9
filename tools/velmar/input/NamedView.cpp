#include "NamedView.h"

#include "../Failure.h"

namespace velmar::cli {

namespace {

class NamedView final : public tessik::ImageView {
public:
    NamedView(std::shared_ptr<tessik::ImageView> image, std::string name,
              std::shared_ptr<tessik::MetadataNode> metadata)
        : m_image(std::move(image)), m_name(std::move(name)), m_metadata(std::move(metadata)) {}

    std::shared_ptr<tessik::Extension> extension(std::uint64_t id) const override {
        return m_image->extension(id);
    }
    tessik::FlagSet<tessik::ImageCapability> capabilities() const override {
        return m_image->capabilities();
    }
    const tessik::VectorX& shape() const override { return m_image->shape(); }
    tessik::DataType dataType() const override { return m_image->dataType(); }
    std::shared_ptr<const tessik::ImageProperties> properties() const override {
        return m_image->properties();
    }
    std::shared_ptr<tessik::MetadataNode> metadata() const override {
        return m_metadata ? m_metadata : m_image->metadata();
    }
    void readRegion(const tessik::RegionX& region, void* dst) override {
        about(m_name, [&] { m_image->readRegion(region, dst); });
    }

private:
    std::shared_ptr<tessik::ImageView> m_image;
    std::string m_name;
    std::shared_ptr<tessik::MetadataNode> m_metadata;
};

}  // namespace

std::shared_ptr<tessik::ImageView> withNamedFailures(
    std::shared_ptr<tessik::ImageView> image, std::string name,
    std::shared_ptr<tessik::MetadataNode> metadata) {
    return std::make_shared<NamedView>(std::move(image), std::move(name), std::move(metadata));
}

}  // namespace velmar::cli
