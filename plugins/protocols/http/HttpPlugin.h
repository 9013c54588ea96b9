#pragma once

#include "ProtocolPluginBase.h"
#include "velmar/Export.h"

namespace velmar::http {

// The identity of the plugin object, from the statics of its source file.
extern const protocols::ProtocolIdentity kHttpIdentity;

// The protocol plugin for "http" and "https" URIs: opening is the data model's URI access
// (see tessik/HttpUpload.h for uploads); existence checks, listing and credentials are
// refused. The URI string is handed on as it is, whatever its scheme.
class HttpPlugin final : public protocols::ProtocolPluginBase<kHttpIdentity> {
public:
    std::shared_ptr<tessik::RandomAccess> openRead(const std::string& uri,
                                                   const velmar::OptionMap& options) override;
    std::shared_ptr<tessik::StreamAccess> openWrite(const std::string& uri,
                                                    const velmar::OptionMap& options) override;
};

}  // namespace velmar::http

extern "C" VELMAR_API velmar::http::HttpPlugin velmar_protocol_plugin;
