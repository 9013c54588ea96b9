/*
 * Converts between a metadata tree and the ICC, EXIF and XMP blocks, which are held as optional
 * strings. The kBlocks table of node names and member pointers lets both directions handle the
 * same three blocks in the same order. of reads them from the root's direct children only; toTree
 * builds a fresh root with one child for each block that is present.
 */
#include "tessik/MetadataPayloads.h"

#include <string_view>

namespace tessik {

namespace {

// Each block's node name and member, in the order of a tree.
struct Block {
    const char* name;
    // Pointer to the member of MetadataPayloads that holds this block's bytes.
    std::optional<std::string> MetadataPayloads::*bytes;
};
constexpr Block kBlocks[] = {
    {kIccMetadataName, &MetadataPayloads::icc},
    {kExifMetadataName, &MetadataPayloads::exif},
    {kXmpMetadataName, &MetadataPayloads::xmp},
};

}  // namespace

MetadataPayloads MetadataPayloads::of(const MetadataNode* root) {
    MetadataPayloads payloads;
    if (root == nullptr)
        return payloads;
    for (const auto& child : root->children()) {
        const auto& value = child->value();
        // Children with no value, or with a value that is not a string, carry no block.
        if (!value || !std::holds_alternative<std::string>(value->value()))
            continue;
        for (const auto& block : kBlocks) {
            // When several children share a block's name, the first one wins.
            if (child->name() == block.name && !(payloads.*block.bytes))
                payloads.*block.bytes = std::get<std::string>(value->value());
        }
    }
    return payloads;
}

std::shared_ptr<MetadataNode> MetadataPayloads::toTree() const {
    auto root = MetadataNodeFactory::create("root", nullptr);
    for (const auto& block : kBlocks) {
        if (const auto& bytes = this->*block.bytes)
            root->addChild(
                MetadataNodeFactory::create(block.name, VariantDataValue::create(*bytes)));
    }
    return root;
}

}  // namespace tessik
