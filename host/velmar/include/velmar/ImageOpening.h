#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "tessik/ImageView.h"
#include "tessik/RandomAccess.h"
#include "tessik/StreamAccess.h"
#include "velmar/Export.h"
#include "velmar/ImageLocation.h"
#include "velmar/OptionMap.h"
#include "velmar/PluginLoader.h"

namespace velmar {

// The extractor plugin for `location` by its extension: the first that claims it or, when
// none does, the only extractor plugin loaded. tessik::Error "No format plugin is loaded" or
// "No format plugin reads .{ext} files" ("files without an extension") otherwise.
VELMAR_API std::shared_ptr<ExtractorPlugin> findImageExtractor(const PluginLoader& loader,
                                                               const ImageLocation& location);

// The format name `plugin` gives to `location`: the one its extension map names, else the
// plugin's only format. tessik::Error "{plugin} does not say which of its formats .{ext}
// files are" when it has several.
VELMAR_API std::string imageFormatOf(const FormatPlugin& plugin, const ImageLocation& location);

// An extractor plugin and the format name it is asked for.
struct VELMAR_API ExtractorChoice {
    std::shared_ptr<ExtractorPlugin> plugin;
    std::string format;
};

// The extractor for a file whose first bytes are `head`: the plugin of the format they
// announce (velmar/FormatSignature.h), else as findImageExtractor and imageFormatOf decide by
// `location`'s extension. A file whose bytes announce a format no loaded plugin reads is
// refused with tessik::Error "No format plugin reads {name} files" ("GIF files").
VELMAR_API ExtractorChoice chooseExtractor(const PluginLoader& loader,
                                           const ImageLocation& location, const std::uint8_t* head,
                                           std::size_t size);

// The protocol plugin of a URI scheme; tessik::Error "No protocol plugin for {scheme} URIs"
// when none is loaded.
VELMAR_API std::shared_ptr<ProtocolPlugin> requireProtocol(const PluginLoader& loader,
                                                           const std::string& scheme);

// The bytes at `location`: a local path as a file, a URI (a "file" URI too) through the
// protocol plugin of its scheme. What the plugins and the file access throw passes through.
VELMAR_API std::shared_ptr<tessik::RandomAccess> openSource(const PluginLoader& loader,
                                                            const ImageLocation& location);

// A stream that writes `location`: a URI through the protocol plugin of its scheme, a local
// path as a file created or truncated.
VELMAR_API std::shared_ptr<tessik::StreamAccess> openTarget(const PluginLoader& loader,
                                                            const ImageLocation& location);

// Opens the image at `location` as a host does: with the extractor chooseExtractor picks
// from the file's first bytes and its extension; a plain path is handed to the plugin as a
// path, a URI (a "file" URI too) is opened for reading by the protocol plugin of its scheme.
// `options` go to createExtractor; what the plugins throw passes through unchanged.
VELMAR_API std::shared_ptr<tessik::ImageView> openImage(const PluginLoader& loader,
                                                        const ImageLocation& location,
                                                        const OptionMap& options = {});

// Opens the image in `source` with the extractor chooseExtractor picks from its first bytes
// and, failing those, `location`'s extension (`location` only names the source).
VELMAR_API std::shared_ptr<tessik::ImageView> openImage(
    const PluginLoader& loader, std::shared_ptr<tessik::RandomAccess> source,
    const ImageLocation& location, const OptionMap& options = {});

}  // namespace velmar
