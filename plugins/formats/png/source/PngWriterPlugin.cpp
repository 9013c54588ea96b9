#include "PngWriterPlugin.h"

#include "PluginIdentity.h"

// The statics are defined in the order the library builds them (and destroys them in
// reverse): format set, extension map, plugin object, name, version.
namespace velmar::png {
namespace {
const std::unordered_set<std::string> kFormats = {kFormatName};
const std::unordered_map<std::string, std::string> kExtensions = {{kFileExtension, kFormatName}};
}  // namespace
}  // namespace velmar::png

velmar::png::PngWriterPlugin velmar_writer_plugin;

namespace velmar::png {
namespace {
const std::string kName = kPluginName;
const velmar::PluginVersion kVersion(kPluginVersion);
}  // namespace

const common::FormatIdentity kWriterIdentity = {kName, kVersion, kFormats, kExtensions};

}  // namespace velmar::png
