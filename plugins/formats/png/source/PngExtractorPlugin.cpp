#include "PngExtractorPlugin.h"

#include "PluginIdentity.h"

// The statics are defined in the order the library builds them (and destroys them in
// reverse): format set, extension map, plugin object, name, version.
namespace velmar::png {
namespace {
const std::unordered_set<std::string> kFormats = {kFormatName};
const std::unordered_map<std::string, std::string> kExtensions = {{kFileExtension, kFormatName}};
}  // namespace
}  // namespace velmar::png

velmar::png::PngExtractorPlugin velmar_extractor_plugin;

namespace velmar::png {
namespace {
const std::string kName = kPluginName;
const velmar::PluginVersion kVersion(kPluginVersion);
}  // namespace

const common::FormatIdentity kExtractorIdentity = {kName, kVersion, kFormats, kExtensions};

}  // namespace velmar::png
