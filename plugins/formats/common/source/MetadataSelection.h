#pragma once

#include "tessik/MetadataNode.h"
#include "tessik/MetadataPayloads.h"
#include "velmar/OptionMap.h"

namespace velmar::common {

// The metadata blocks a writer puts in its file: those of the view's metadata tree (nodes
// that carry their bytes) that the creation option "metadata.write" chooses ("all", "none",
// or a comma-separated list of "icc", "exif", "xmp"); none without the option.
// tessik::Error "Unknown metadata choice '{word}': use all, none or icc, exif, xmp" for
// anything else.
tessik::MetadataPayloads selectedMetadata(const tessik::MetadataNode* root,
                                          const velmar::OptionMap& options);

// The blocks "metadata.write" chooses out of `payloads`, by the same rules.
tessik::MetadataPayloads selectedMetadata(tessik::MetadataPayloads payloads,
                                          const velmar::OptionMap& options);

// EXIF as the metadata tree holds it: a TIFF structure. A block that starts with the
// "Exif\0\0" header a JPEG file puts in front of it (some writers copy it into other formats
// too) loses the header.
std::string exifWithoutHeader(std::string exif);

}  // namespace velmar::common
