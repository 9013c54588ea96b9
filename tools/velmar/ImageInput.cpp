#include "ImageInput.h"

#include <fmt/format.h>

#include "Failure.h"
#include "pictures/PictureKind.h"
#include "velmar/ImageOpening.h"

namespace velmar::cli {

namespace {

// The extractor options the tool always sets; plugins read only the keys they know.
velmar::OptionMap extractorOptions() {
    velmar::OptionMap options;
    options.set("webp.require_complete", true);
    return options;
}

// " (the file is a PNG file, not WebP)" for a local file of another known kind.
std::string kindHint(const velmar::ImageLocation& location) {
    if (!location.isLocal())
        return {};
    const PictureKind kind = pictureKindOfFile(location.path());
    if (kind == PictureKind::Unknown || kind == PictureKind::WebP)
        return {};
    return fmt::format(" (this is a {} file, not a WebP file)", pictureKindName(kind));
}

}  // namespace

std::shared_ptr<tessik::ImageView> openInputImage(const velmar::PluginLoader& plugins,
                                                  const std::string& image) {
    return about(image, [&] {
        const velmar::ImageLocation location(image);
        try {
            return velmar::openImage(plugins, location, extractorOptions());
        } catch (const std::exception& error) {
            const std::string hint = kindHint(location);
            if (hint.empty())
                throw;
            throw Failure(image, error.what() + hint);
        }
    });
}

}  // namespace velmar::cli
