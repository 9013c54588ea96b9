#pragma once

#include "AbstractExtractorPlugin.h"
#include "FormatPluginIdentity.h"
#include "PngExtractor.h"
#include "velmar/Export.h"

namespace velmar::png {

// The identity of the extractor plugin object, from the statics of its source file.
extern const common::FormatIdentity kExtractorIdentity;

// The extractor plugin object of the PNG library: the common template's create operations
// over PngExtractor, with the library's identity.
class PngExtractorPlugin final
    : public common::FormatPluginIdentity<common::AbstractExtractorPlugin<PngExtractor>,
                                          kExtractorIdentity> {};

}  // namespace velmar::png

extern "C" VELMAR_API velmar::png::PngExtractorPlugin velmar_extractor_plugin;
