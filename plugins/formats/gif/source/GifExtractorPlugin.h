#pragma once

#include "AbstractExtractorPlugin.h"
#include "FormatPluginIdentity.h"
#include "GifExtractor.h"
#include "velmar/Export.h"

namespace velmar::gif {

// The identity of the extractor plugin object, from the statics of its source file.
extern const common::FormatIdentity kExtractorIdentity;

// The extractor plugin object of the GIF library, which reads GIF files and writes none: the
// common template's create operations over GifExtractor, with the library's identity.
class GifExtractorPlugin final
    : public common::FormatPluginIdentity<common::AbstractExtractorPlugin<GifExtractor>,
                                          kExtractorIdentity> {};

}  // namespace velmar::gif

extern "C" VELMAR_API velmar::gif::GifExtractorPlugin velmar_extractor_plugin;
