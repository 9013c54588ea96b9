#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace velmar::cli {

// The kind of picture file its first bytes show.
enum class PictureKind { Unknown, WebP, Png, Jpeg, Netpbm, Gif, Tiff, Bmp };

// Looks at up to the first 12 bytes of a file.
PictureKind pictureKindOf(const std::uint8_t* head, std::size_t size);

// "PNG", "JPEG", ...; empty for Unknown.
std::string pictureKindName(PictureKind kind);

// The kind of the local file at `path` by its first bytes; Unknown when it cannot be read.
PictureKind pictureKindOfFile(const std::string& path);

}  // namespace velmar::cli
