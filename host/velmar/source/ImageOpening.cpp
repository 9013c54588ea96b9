/*
 * Chooses and opens the extractor plugin for an image location, and opens a location's bytes for
 * reading or writing. For a local path, readHead peeks at the file's first bytes and the plugin
 * then receives the path itself; for a URI, the scheme's protocol plugin opens a RandomAccess
 * whose first bytes are peeked the same way. chooseExtractor decides by those bytes first, then by
 * the extension, and calls loadAll only when neither finds a plugin, so registered libraries load
 * only as they are needed.
 */
#include "velmar/ImageOpening.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>

#include "tessik/Error.h"
#include "tessik/StreamAccessFactory.h"
#include "velmar/FormatSignature.h"

namespace velmar {

namespace {

// The phrase error messages use for the location: ".webp files", or "files without an extension".
std::string filesOf(const ImageLocation& location) {
    return location.extension().empty() ? "files without an extension"
                                        : fmt::format(".{} files", location.extension());
}

// The first bytes of a local regular file; none for anything else (a pipe or a device would
// lose what is read here) or a file that cannot be read, whose plugin then says why.
std::size_t readHead(const std::string& path, std::uint8_t* head) {
    // O_NONBLOCK keeps open from waiting for a writer when the path is a FIFO; the fstat check
    // then limits the read to regular files.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return 0;
    struct stat status {};
    ssize_t n = 0;
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode))
        n = ::pread(fd, head, kSignatureBytes, 0);
    ::close(fd);
    // A read error or an empty file gives 0 bytes, and chooseExtractor then falls back to the
    // extension.
    return n > 0 ? static_cast<std::size_t>(n) : 0;
}

std::size_t readHead(tessik::RandomAccess& source, std::uint8_t* head) {
    // The count readAt returns is taken as the number of valid bytes in head.
    return static_cast<std::size_t>(source.readAt(0, kSignatureBytes, head));
}

}  // namespace

std::shared_ptr<ExtractorPlugin> findImageExtractor(const PluginLoader& loader,
                                                    const ImageLocation& location) {
    if (!location.extension().empty()) {
        // An extension some plugin claims decides; an unclaimed or missing one falls through to
        // the only extractor.
        if (auto claimed = loader.findExtractorByExtension(location.extension()))
            return claimed;
    }
    // The only one there is: every registered library is needed to tell.
    loader.loadAll();
    std::shared_ptr<ExtractorPlugin> only;
    for (const auto& library : loader.libraries()) {
        if (!library->extractor)
            continue;
        // A second extractor means none can be picked by elimination, so the error names the
        // files' extension.
        if (only)
            throw tessik::Error(fmt::format("No format plugin reads {}", filesOf(location)));
        only = library->extractor;
    }
    if (!only)
        throw tessik::Error("No format plugin is loaded");
    return only;
}

std::string imageFormatOf(const FormatPlugin& plugin, const ImageLocation& location) {
    // The extension, even an empty one, is looked up in the plugin's map; a plugin with a single
    // format takes any file, so "photo.bin" read by a plugin whose only format is "WEBP" gives
    // "WEBP".
    const auto named = plugin.extensions().find(location.extension());
    if (named != plugin.extensions().end())
        return named->second;
    if (plugin.formats().size() != 1) {
        throw tessik::Error(fmt::format("{} does not say which of its formats {} are",
                                        plugin.name(), filesOf(location)));
    }
    return *plugin.formats().begin();
}

ExtractorChoice chooseExtractor(const PluginLoader& loader, const ImageLocation& location,
                                const std::uint8_t* head, std::size_t size) {
    // The plugins asked for first are loaded on demand; the others only when none of them
    // takes the file, to say why or to find the only one there is.
    const std::string announced = formatOfSignature(head, size);
    // Bytes that announce a format decide alone: a file named ".png" holding WebP bytes goes to
    // the "WEBP" plugin, and its extension is never consulted.
    if (!announced.empty()) {
        if (auto plugin = loader.findExtractor(announced))
            return {std::move(plugin), announced};
    } else if (!location.extension().empty()) {
        if (auto plugin = loader.findExtractorByExtension(location.extension())) {
            std::string format = imageFormatOf(*plugin, location);
            return {std::move(plugin), std::move(format)};
        }
    }
    // Reached when the bytes named a format no plugin reads, or named none and no plugin claims
    // the extension.
    loader.loadAll();
    const auto libraries = loader.libraries();
    if (std::none_of(libraries.begin(), libraries.end(),
                     [](const auto& library) { return library->extractor != nullptr; }))
        throw tessik::Error("No format plugin is loaded");
    // An announced format without a reader is refused rather than handed to a plugin picked by
    // extension: "No format plugin reads GIF files".
    if (!announced.empty()) {
        throw tessik::Error(
            fmt::format("No format plugin reads {} files", formatDisplayName(announced)));
    }
    // Without a signature, findImageExtractor settles on the only extractor; imageFormatOf then
    // refuses it when it has several formats and no mapping for the extension.
    auto plugin = findImageExtractor(loader, location);
    std::string format = imageFormatOf(*plugin, location);
    return {std::move(plugin), std::move(format)};
}

std::shared_ptr<ProtocolPlugin> requireProtocol(const PluginLoader& loader,
                                                const std::string& scheme) {
    auto protocol = loader.findProtocol(scheme);
    if (!protocol)
        throw tessik::Error(fmt::format("No protocol plugin for {} URIs", scheme));
    return protocol;
}

std::shared_ptr<tessik::RandomAccess> openSource(const PluginLoader& loader,
                                                 const ImageLocation& location) {
    // Only a plain path is opened as a file here; a "file" URI still goes through its protocol
    // plugin.
    if (!location.isUri()) {
        return tessik::RandomAccessFactory::fromStream(
            tessik::StreamAccessFactory::openFileRead(location.path()));
    }
    return requireProtocol(loader, location.scheme())->openRead(location.text(), {});
}

std::shared_ptr<tessik::StreamAccess> openTarget(const PluginLoader& loader,
                                                 const ImageLocation& location) {
    if (!location.isUri())
        return tessik::StreamAccessFactory::openFile(location.path());
    return requireProtocol(loader, location.scheme())->openWrite(location.text(), {});
}

std::shared_ptr<tessik::ImageView> openImage(const PluginLoader& loader,
                                             const ImageLocation& location,
                                             const OptionMap& options) {
    if (!location.isUri()) {
        // Only the first `size` bytes of head are filled, and chooseExtractor is given that count.
        std::uint8_t head[kSignatureBytes];
        const std::size_t size = readHead(location.path(), head);
        const ExtractorChoice choice = chooseExtractor(loader, location, head, size);
        return choice.plugin->createExtractor(location.path(), choice.format, options);
    }
    // The protocol is checked before the format, so that a URI no plugin reaches says so.
    const auto protocol = requireProtocol(loader, location.scheme());
    // Continues with the source overload, which peeks at the bytes the protocol plugin delivers.
    return openImage(loader, protocol->openRead(location.text(), {}), location, options);
}

std::shared_ptr<tessik::ImageView> openImage(const PluginLoader& loader,
                                             std::shared_ptr<tessik::RandomAccess> source,
                                             const ImageLocation& location,
                                             const OptionMap& options) {
    std::uint8_t head[kSignatureBytes];
    const std::size_t size = readHead(*source, head);
    const ExtractorChoice choice = chooseExtractor(loader, location, head, size);
    // The source is moved into the plugin only after its head has been read.
    return choice.plugin->createExtractor(std::move(source), choice.format, options);
}

}  // namespace velmar
