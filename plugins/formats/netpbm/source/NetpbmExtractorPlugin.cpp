#include "NetpbmExtractorPlugin.h"

#include "velmar/PluginIdentityNote.h"
#include "PluginIdentity.h"

// The statics are defined in the order the library builds them (and destroys them in
// reverse): format set, extension map, plugin object, name, version.
namespace velmar::netpbm {
namespace {
// Every one of the three is read, whatever the name it is asked for; ".pnm" files are
// most often colour.
const std::unordered_set<std::string> kFormats = {"PGM", "PPM", "PAM"};
const std::unordered_map<std::string, std::string> kExtensions = {
    {"pgm", "PGM"}, {"ppm", "PPM"}, {"pam", "PAM"}, {"pnm", "PPM"}};
}  // namespace
}  // namespace velmar::netpbm

velmar::netpbm::NetpbmExtractorPlugin velmar_extractor_plugin;

// What the library offers, readable before it is loaded (velmar/PluginIdentityNote.h).
VELMAR_PLUGIN_IDENTITY_NOTE(
    "name netpbm_plugin\nversion 1.0.0\nextractor PGM PPM PAM\nextractor-extensions pgm=PGM "
    "ppm=PPM pam=PAM pnm=PPM\nwriter PGM PPM PAM RAW\nwriter-extensions pgm=PGM ppm=PPM pam=PAM "
    "raw=RAW\n");

namespace velmar::netpbm {
namespace {
const std::string kName = kPluginName;
const velmar::PluginVersion kVersion(kPluginVersion);
}  // namespace

const common::FormatIdentity kExtractorIdentity = {kName, kVersion, kFormats, kExtensions};

}  // namespace velmar::netpbm
