#include "JpegExtractorPlugin.h"

#include "velmar/PluginIdentityNote.h"
#include "PluginIdentity.h"

// The statics are defined in the order the library builds them (and destroys them in
// reverse): format set, extension map, plugin object, name, version.
namespace velmar::jpeg {
namespace {
const std::unordered_set<std::string> kFormats = {kFormatName};
const std::unordered_map<std::string, std::string> kExtensions = {
    {kFileExtensions[0], kFormatName},
    {kFileExtensions[1], kFormatName},
    {kFileExtensions[2], kFormatName}};
}  // namespace
}  // namespace velmar::jpeg

velmar::jpeg::JpegExtractorPlugin velmar_extractor_plugin;

// What the library offers, readable before it is loaded (velmar/PluginIdentityNote.h).
VELMAR_PLUGIN_IDENTITY_NOTE(
    "name jpeg_plugin\nversion 1.0.0\nextractor JPEG\nextractor-extensions jpg=JPEG jpeg=JPEG "
    "jpe=JPEG\nwriter JPEG\nwriter-extensions jpg=JPEG jpeg=JPEG jpe=JPEG\n");

namespace velmar::jpeg {
namespace {
const std::string kName = kPluginName;
const velmar::PluginVersion kVersion(kPluginVersion);
}  // namespace

const common::FormatIdentity kExtractorIdentity = {kName, kVersion, kFormats, kExtensions};

}  // namespace velmar::jpeg
