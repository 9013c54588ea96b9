#include "velmar/ImageOpening.h"

#include <fmt/format.h>

#include "tessik/Error.h"

namespace velmar {

namespace {

std::string filesOf(const ImageLocation& location) {
    return location.extension().empty() ? "files without an extension"
                                        : fmt::format(".{} files", location.extension());
}

}  // namespace

std::shared_ptr<ExtractorPlugin> findImageExtractor(const PluginLoader& loader,
                                                    const ImageLocation& location) {
    if (!location.extension().empty()) {
        if (auto claimed = loader.findExtractorByExtension(location.extension()))
            return claimed;
    }
    std::shared_ptr<ExtractorPlugin> only;
    for (const auto& library : loader.libraries()) {
        if (!library->extractor)
            continue;
        if (only)
            throw tessik::Error(fmt::format("No format plugin reads {}", filesOf(location)));
        only = library->extractor;
    }
    if (!only)
        throw tessik::Error("No format plugin is loaded");
    return only;
}

std::string imageFormatOf(const FormatPlugin& plugin, const ImageLocation& location) {
    const auto named = plugin.extensions().find(location.extension());
    if (named != plugin.extensions().end())
        return named->second;
    if (plugin.formats().size() != 1) {
        throw tessik::Error(fmt::format("{} does not say which of its formats {} are",
                                        plugin.name(), filesOf(location)));
    }
    return *plugin.formats().begin();
}

std::shared_ptr<tessik::ImageView> openImage(const PluginLoader& loader,
                                             const ImageLocation& location,
                                             const OptionMap& options) {
    const auto extractor = findImageExtractor(loader, location);
    const std::string format = imageFormatOf(*extractor, location);
    if (!location.isUri())
        return extractor->createExtractor(location.path(), format, options);
    const auto protocol = loader.findProtocol(location.scheme());
    if (!protocol)
        throw tessik::Error(fmt::format("No protocol plugin for {} URIs", location.scheme()));
    return extractor->createExtractor(protocol->openRead(location.text(), {}), format, options);
}

}  // namespace velmar
