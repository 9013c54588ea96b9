#include "WebPExtractorPlugin.h"

#include "velmar/PluginIdentityNote.h"
#include "PluginIdentity.h"

// The statics are defined in the order the library builds them (and destroys them in
// reverse): format set, extension map, plugin object, name, version.
namespace velmar::webp {
namespace {
const std::unordered_set<std::string> kFormats = {kFormatName};
const std::unordered_map<std::string, std::string> kExtensions = {{kFileExtension, kFormatName}};
}  // namespace
}  // namespace velmar::webp

velmar::webp::WebPExtractorPlugin velmar_extractor_plugin;

// What the library offers, readable before it is loaded (velmar/PluginIdentityNote.h).
VELMAR_PLUGIN_IDENTITY_NOTE(
    "name Tarsine\nversion 2.2.0\nextractor WEBP\nextractor-extensions webp=WEBP\nwriter "
    "WEBP\nwriter-extensions webp=WEBP\n");

namespace velmar::webp {
namespace {
const std::string kName = kPluginName;
const velmar::PluginVersion kVersion(kPluginVersion);
}  // namespace

const common::FormatIdentity kExtractorIdentity = {kName, kVersion, kFormats, kExtensions};

}  // namespace velmar::webp
