#pragma once

#include "AbstractWriterPlugin.h"
#include "FormatPluginIdentity.h"
#include "PngWriter.h"
#include "velmar/Export.h"

namespace velmar::png {

// The identity of the writer plugin object, from the statics of its source file.
extern const common::FormatIdentity kWriterIdentity;

// The writer plugin object of the PNG library: the common template's create operations
// over PngWriter, with the library's identity.
class PngWriterPlugin final
    : public common::FormatPluginIdentity<common::AbstractWriterPlugin<PngWriter>,
                                          kWriterIdentity> {};

}  // namespace velmar::png

extern "C" VELMAR_API velmar::png::PngWriterPlugin velmar_writer_plugin;
