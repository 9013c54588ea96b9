/*
 * Wraps an image view so that failures reading its pixels, or the bytes of its coded file, are
 * reported about a given input name. NamedView forwards every query to the wrapped view. It wraps
 * any EncodedImageExtension it hands out in a NamedEncodedImage, and it substitutes a metadata
 * tree when one is given. withNamedFailures builds the wrapper.
 */
#include "NamedView.h"

#include "../Failure.h"
#include "tessik/EncodedImageExtension.h"

namespace velmar::cli {

namespace {

// The coded picture of the image's file, its failures (a file cut short) about the image.
class NamedEncodedImage final : public tessik::EncodedImageExtension {
public:
    NamedEncodedImage(std::shared_ptr<tessik::EncodedImageExtension> encoded, std::string name)
        : m_encoded(std::move(encoded)), m_name(std::move(name)) {}

    std::string format() const override { return m_encoded->format(); }
    std::vector<std::uint8_t> fileBytes() const override {
        // Copying a file cut short fails here, so the message names the input and not the output
        // being written.
        return about(m_name, [&] { return m_encoded->fileBytes(); });
    }

private:
    std::shared_ptr<tessik::EncodedImageExtension> m_encoded;
    std::string m_name;
};

class NamedView final : public tessik::ImageView {
public:
    NamedView(std::shared_ptr<tessik::ImageView> image, std::string name,
              std::shared_ptr<tessik::MetadataNode> metadata)
        : m_image(std::move(image)), m_name(std::move(name)), m_metadata(std::move(metadata)) {}

    std::shared_ptr<tessik::Extension> extension(std::uint64_t id) const override {
        auto extension = m_image->extension(id);
        // Each call makes a new wrapper around the encoded extension; all other extensions are
        // returned as the image's own.
        if (auto encoded = std::dynamic_pointer_cast<tessik::EncodedImageExtension>(extension))
            return std::make_shared<NamedEncodedImage>(std::move(encoded), m_name);
        return extension;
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
        // A null `metadata` falls back to the wrapped image's tree.
        return m_metadata ? m_metadata : m_image->metadata();
    }
    void readRegion(const tessik::RegionX& region, void* dst) override {
        // Pixel read failures (bad data, a short file) become Failures about m_name.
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
