#include "GifExtractorPlugin.h"

#include "PluginIdentity.h"
#include "velmar/PluginIdentityNote.h"

// The statics are defined in the order the library builds them (and destroys them in
// reverse): format set, extension map, plugin object, name, version.
namespace velmar::gif {
namespace {
const std::unordered_set<std::string> kFormats = {kFormatName};
const std::unordered_map<std::string, std::string> kExtensions = {{kFileExtension, kFormatName}};
}  // namespace
}  // namespace velmar::gif

velmar::gif::GifExtractorPlugin velmar_extractor_plugin;

// What the library offers, readable before it is loaded (velmar/PluginIdentityNote.h): an
// extractor, no writer.
VELMAR_PLUGIN_IDENTITY_NOTE(
    "name gif_plugin\nversion 1.0.0\nextractor GIF\nextractor-extensions gif=GIF\n");

namespace velmar::gif {
namespace {
const std::string kName = kPluginName;
const velmar::PluginVersion kVersion(kPluginVersion);
}  // namespace

const common::FormatIdentity kExtractorIdentity = {kName, kVersion, kFormats, kExtensions};

}  // namespace velmar::gif
