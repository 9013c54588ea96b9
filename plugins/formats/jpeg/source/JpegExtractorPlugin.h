#pragma once

#include "AbstractExtractorPlugin.h"
#include "FormatPluginIdentity.h"
#include "JpegExtractor.h"
#include "velmar/Export.h"

namespace velmar::jpeg {

// The identity of the extractor plugin object, from the statics of its source file.
extern const common::FormatIdentity kExtractorIdentity;

// The extractor plugin object of the JPEG library: the common template's create operations
// over JpegExtractor, with the library's identity.
class JpegExtractorPlugin final
    : public common::FormatPluginIdentity<common::AbstractExtractorPlugin<JpegExtractor>,
                                          kExtractorIdentity> {};

}  // namespace velmar::jpeg

extern "C" VELMAR_API velmar::jpeg::JpegExtractorPlugin velmar_extractor_plugin;
