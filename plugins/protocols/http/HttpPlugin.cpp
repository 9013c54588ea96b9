#include "HttpPlugin.h"

#include "HttpLibraryVersions.h"
#include "tessik/StreamAccessFactory.h"
#include "tessik/Uri.h"
#include "velmar/PluginIdentityNote.h"

// The statics are defined in the order the library builds them (and destroys them in
// reverse): name, version, scheme set, plugin object.
namespace velmar::http {
namespace {
const std::string kName = "http_plugin";
const velmar::PluginVersion kVersion("1.0.0");
const std::unordered_set<std::string> kSchemes = {"http", "https"};
}  // namespace

const protocols::ProtocolIdentity kHttpIdentity = {kName, kVersion, kSchemes, "HTTP"};

}  // namespace velmar::http

velmar::http::HttpPlugin velmar_protocol_plugin;

// What the library offers, readable before it is loaded (velmar/PluginIdentityNote.h).
VELMAR_PLUGIN_IDENTITY_NOTE("name http_plugin\nversion 1.0.0\nprotocol http https\n");
// The libcurl it runs with (velmar/LibraryVersions.h).
VELMAR_PLUGIN_LIBRARY_VERSIONS(velmar::protocols::httpLibraryVersions);

namespace velmar::http {

std::shared_ptr<tessik::RandomAccess> HttpPlugin::openRead(const std::string& uri,
                                                           const velmar::OptionMap&) {
    const tessik::Uri parsed(uri);
    return tessik::RandomAccessFactory::openURIRead(parsed);
}

std::shared_ptr<tessik::StreamAccess> HttpPlugin::openWrite(const std::string& uri,
                                                            const velmar::OptionMap&) {
    const tessik::Uri parsed(uri);
    return tessik::StreamAccessFactory::openURIWrite(parsed);
}

}  // namespace velmar::http
