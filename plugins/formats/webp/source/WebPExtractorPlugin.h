#pragma once

#include "AbstractExtractorPlugin.h"
#include "FormatPluginIdentity.h"
#include "WebPExtractor.h"
#include "velmar/Export.h"

namespace velmar::webp {

// The identity of the extractor plugin object, from the statics of its source file.
extern const common::FormatIdentity kExtractorIdentity;

// The extractor plugin object of the WebP library: the common template's create operations
// over WebPExtractor, with the library's identity.
class WebPExtractorPlugin final
    : public common::FormatPluginIdentity<common::AbstractExtractorPlugin<WebPExtractor>,
                                          kExtractorIdentity> {};

}  // namespace velmar::webp

extern "C" VELMAR_API velmar::webp::WebPExtractorPlugin velmar_extractor_plugin;
