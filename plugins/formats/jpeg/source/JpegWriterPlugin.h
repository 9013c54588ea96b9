#pragma once

#include "AbstractWriterPlugin.h"
#include "FormatPluginIdentity.h"
#include "JpegWriter.h"
#include "velmar/Export.h"

namespace velmar::jpeg {

// The identity of the writer plugin object, from the statics of its source file.
extern const common::FormatIdentity kWriterIdentity;

// The writer plugin object of the JPEG library: the common template's create operations
// over JpegWriter, with the library's identity.
class JpegWriterPlugin final
    : public common::FormatPluginIdentity<common::AbstractWriterPlugin<JpegWriter>,
                                          kWriterIdentity> {};

}  // namespace velmar::jpeg

extern "C" VELMAR_API velmar::jpeg::JpegWriterPlugin velmar_writer_plugin;
