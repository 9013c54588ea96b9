#pragma once

#include "AbstractExtractorPlugin.h"
#include "FormatPluginIdentity.h"
#include "NetpbmExtractor.h"
#include "velmar/Export.h"

namespace velmar::netpbm {

// The identity of the extractor plugin object, from the statics of its source file.
extern const common::FormatIdentity kExtractorIdentity;

// The extractor plugin object of the Netpbm library: the common template's create operations
// over NetpbmExtractor, with the library's identity.
class NetpbmExtractorPlugin final
    : public common::FormatPluginIdentity<common::AbstractExtractorPlugin<NetpbmExtractor>,
                                          kExtractorIdentity> {};

}  // namespace velmar::netpbm

extern "C" VELMAR_API velmar::netpbm::NetpbmExtractorPlugin velmar_extractor_plugin;
