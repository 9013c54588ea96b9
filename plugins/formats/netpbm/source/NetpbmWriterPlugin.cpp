#include "NetpbmWriterPlugin.h"

#include "PluginIdentity.h"

// The statics are defined in the order the library builds them (and destroys them in
// reverse): format set, extension map, plugin object, name, version.
namespace velmar::netpbm {
namespace {
const std::unordered_set<std::string> kFormats = {"PGM", "PPM", "PAM", "RAW"};
const std::unordered_map<std::string, std::string> kExtensions = {
    {"pgm", "PGM"}, {"ppm", "PPM"}, {"pam", "PAM"}, {"raw", "RAW"}};
}  // namespace
}  // namespace velmar::netpbm

velmar::netpbm::NetpbmWriterPlugin velmar_writer_plugin;

namespace velmar::netpbm {
namespace {
const std::string kName = kPluginName;
const velmar::PluginVersion kVersion(kPluginVersion);
}  // namespace

const common::FormatIdentity kWriterIdentity = {kName, kVersion, kFormats, kExtensions};

}  // namespace velmar::netpbm
