#pragma once

#include "AbstractWriterPlugin.h"
#include "FormatPluginIdentity.h"
#include "NetpbmWriter.h"
#include "velmar/Export.h"

namespace velmar::netpbm {

// The identity of the writer plugin object, from the statics of its source file.
extern const common::FormatIdentity kWriterIdentity;

// The writer plugin object of the Netpbm library: the common template's create operations
// over NetpbmWriter, with the library's identity.
class NetpbmWriterPlugin final
    : public common::FormatPluginIdentity<common::AbstractWriterPlugin<NetpbmWriter>,
                                          kWriterIdentity> {};

}  // namespace velmar::netpbm

extern "C" VELMAR_API velmar::netpbm::NetpbmWriterPlugin velmar_writer_plugin;
