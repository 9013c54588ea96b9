#pragma once

#include <memory>

#include "tessik/ImageView.h"
#include "velmar/Export.h"
#include "velmar/ImageLocation.h"
#include "velmar/OptionMap.h"
#include "velmar/PluginLoader.h"

namespace velmar {

// The extractor plugin for `location`: the first that claims its extension or, when none
// does, the only extractor plugin loaded. tessik::Error "No format plugin is loaded" or
// "No format plugin reads .{ext} files" ("files without an extension") otherwise.
VELMAR_API std::shared_ptr<ExtractorPlugin> findImageExtractor(const PluginLoader& loader,
                                                               const ImageLocation& location);

// The format name `plugin` gives to `location`: the one its extension map names, else the
// plugin's only format. tessik::Error "{plugin} does not say which of its formats .{ext}
// files are" when it has several.
VELMAR_API std::string imageFormatOf(const FormatPlugin& plugin, const ImageLocation& location);

// Opens the image at `location` as a host does: with the extractor findImageExtractor picks,
// in the format imageFormatOf names; a plain path is handed to the plugin as a path, a URI
// (a "file" URI too) is opened for reading by the protocol plugin of its scheme (tessik::Error
// "No protocol plugin for {scheme} URIs" when none is loaded). `options` go to
// createExtractor; what the plugins throw passes through unchanged.
VELMAR_API std::shared_ptr<tessik::ImageView> openImage(const PluginLoader& loader,
                                                        const ImageLocation& location,
                                                        const OptionMap& options = {});

}  // namespace velmar
