#pragma once

#include <memory>
#include <optional>
#include <string>

#include "tessik/Export.h"
#include "tessik/MetadataNode.h"

namespace tessik {

// The names the metadata tree gives the blocks an image file can carry, in the order a tree
// lists them: an ICC colour profile, EXIF (a TIFF structure, without the "Exif\0\0" header a
// JPEG file puts in front of it) and an XMP packet.
inline constexpr const char* kIccMetadataName = "ICCP";
inline constexpr const char* kExifMetadataName = "EXIF";
inline constexpr const char* kXmpMetadataName = "XMP";

// The bytes of an image's metadata blocks, each absent or present. A reader asked for them
// gives each block's bytes as the string value of its node (a string holds any byte, NUL
// included); a writer asked to write metadata takes them from there.
struct TESSIK_API MetadataPayloads {
    std::optional<std::string> icc;
    std::optional<std::string> exif;
    std::optional<std::string> xmp;

    bool empty() const { return !icc && !exif && !xmp; }

    // The blocks whose node under `root` carries its bytes as a string value; a node without
    // value (a reader that only tells which blocks there are) gives nothing. Null: none.
    static MetadataPayloads of(const MetadataNode* root);
    // A tree "root" with a node per present block, in the order ICCP, EXIF, XMP, each with its
    // bytes as string value.
    std::shared_ptr<MetadataNode> toTree() const;
};

}  // namespace tessik
