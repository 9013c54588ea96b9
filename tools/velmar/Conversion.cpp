/*
 * Connects decode and encode to writer plugins. findOutputWriter picks the plugin and format for
 * an output's extension, and openWriter builds a writer from that pair. writeWith runs the writer
 * and returns its notices, which reportNotices prints under the target's name. writerExtensions
 * lists what the writers accept, for messages.
 */
#include "Conversion.h"

#include <fmt/format.h>
#include <algorithm>

#include "Failure.h"
#include "velmar/ImageLocation.h"
#include "velmar/ImageOpening.h"

namespace velmar::cli {

OutputWriter findOutputWriter(const velmar::PluginLoader& plugins, const std::string& extension,
                              const std::string& target) {
    auto plugin = plugins.findWriterByExtension(extension);
    if (!plugin) {
        // An empty extension is named as files without one, rather than shown as a bare dot.
        const std::string files =
            extension.empty() ? "files without an extension" : fmt::format(".{} files", extension);
        throw Failure(target, fmt::format("No writer plugin for {}; see 'velmar plugins'", files));
    }
    std::string format = about(target, [&] {
        // Only the extension decides the format here: the plugin is asked about a made-up file
        // name carrying it, and any error becomes a Failure about the target.
        return velmar::imageFormatOf(*plugin, velmar::ImageLocation("output." + extension));
    });
    return {std::move(plugin), std::move(format)};
}

std::vector<std::string> writerExtensions(const velmar::PluginLoader& plugins) {
    // Loads every plugin first, so libraries() lists all writers and not just those loaded so far.
    plugins.loadAll();
    std::vector<std::string> extensions;
    for (const auto& library : plugins.libraries()) {
        if (!library->writer)
            continue;
        for (const auto& [extension, format] : library->writer->extensions())
            extensions.push_back(extension);
    }
    std::sort(extensions.begin(), extensions.end());
    // Several plugins may claim one extension; sort then unique keeps each once.
    extensions.erase(std::unique(extensions.begin(), extensions.end()), extensions.end());
    return extensions;
}

std::shared_ptr<tessik::Writer> openWriter(const OutputWriter& writer,
                                           std::shared_ptr<tessik::View> picture,
                                           std::shared_ptr<tessik::StreamAccess> stream,
                                           const velmar::OptionMap& options) {
    return writer.plugin->createWriter(std::move(picture), std::move(stream), writer.format,
                                       options);
}

std::vector<std::string> writeWith(tessik::Writer& writer) {
    writer.write();
    // Notices are read after write() returns, so they cover the whole write.
    return writer.notices();
}

void reportNotices(const std::string& target, const std::vector<std::string>& notices,
                   std::ostream& out) {
    for (const auto& notice : notices)
        out << "velmar: " << target << ": " << notice << "\n";
}

}  // namespace velmar::cli
