#pragma once

#include <string>

#include "tessik/FileLayoutExtension.h"
#include "tessik/RandomAccess.h"

namespace velmar::gif {

// The payloads of the application extensions that carry metadata, `block` as the walk found
// it (its sub-blocks after the identifier). tessik::Error "GIF {name} block is cut short" when
// the file ends inside it.

// An ICC profile ("ICCRGBG1012"): the sub-blocks' data, one after the other.
std::string readIccProfile(tessik::RandomAccess& source, const tessik::FileChunk& block);

// An XMP packet ("XMP DataXMP"), stored as raw bytes after the identifier and followed by
// the 257 bytes of the "magic trailer" that lets readers walk it as sub-blocks: everything
// up to that trailer.
std::string readXmp(tessik::RandomAccess& source, const tessik::FileChunk& block);

}  // namespace velmar::gif
