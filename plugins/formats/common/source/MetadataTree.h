#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>

#include "tessik/FileLayoutExtension.h"
#include "tessik/MetadataNode.h"
#include "tessik/RandomAccess.h"

namespace velmar::common {

// A metadata block a walk of the file may have found: its name in the tree, where it lies, and
// how its bytes are read from the file.
struct MetadataBlock {
    const char* name;
    const std::optional<tessik::FileChunk>& chunk;
    std::string (*read)(tessik::RandomAccess&, const tessik::FileChunk&);
};

// The metadata tree of the blocks found, in the order given: presence only, or their bytes
// when `payloads` (read from `source` now, so a block that cannot be read fails here).
std::shared_ptr<tessik::MetadataNode> metadataTree(tessik::RandomAccess& source,
                                                   std::span<const MetadataBlock> blocks,
                                                   bool payloads);

}  // namespace velmar::common
