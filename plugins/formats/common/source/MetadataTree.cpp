/*
 * Builds a "root" node with one child per block found, in the order given, skipping blocks whose
 * chunk is absent.
 */
#include "MetadataTree.h"

#include "tessik/VariantDataValue.h"

namespace velmar::common {

std::shared_ptr<tessik::MetadataNode> metadataTree(tessik::RandomAccess& source,
                                                   std::span<const MetadataBlock> blocks,
                                                   bool payloads) {
    auto root = tessik::MetadataNodeFactory::create("root", nullptr);
    for (const MetadataBlock& block : blocks) {
        if (!block.chunk)
            continue;
        // With payloads off, the child carries no value, so the tree records only that the block
        // exists.
        root->addChild(tessik::MetadataNodeFactory::create(
            block.name, payloads
                            ? tessik::VariantDataValue::create(block.read(source, *block.chunk))
                            : nullptr));
    }
    return root;
}

}  // namespace velmar::common
