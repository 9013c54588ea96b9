#pragma once

#include "AbstractWriterPlugin.h"
#include "FormatPluginIdentity.h"
#include "WebPWriter.h"
#include "velmar/Export.h"

namespace velmar::webp {

// The identity of the writer plugin object, from the statics of its source file.
extern const common::FormatIdentity kWriterIdentity;

// The writer plugin object of the WebP library: the common template's create operations
// over WebPWriter, with the library's identity.
class WebPWriterPlugin final
    : public common::FormatPluginIdentity<common::AbstractWriterPlugin<WebPWriter>,
                                          kWriterIdentity> {};

}  // namespace velmar::webp

extern "C" VELMAR_API velmar::webp::WebPWriterPlugin velmar_writer_plugin;
