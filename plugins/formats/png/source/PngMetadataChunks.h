#pragma once

#include <cstddef>
#include <string>

#include "tessik/FileLayoutExtension.h"
#include "tessik/RandomAccess.h"

namespace velmar::png {

// Most bytes an iCCP chunk or a compressed text chunk may inflate to: a profile or packet of
// any real size (the largest device profiles hold some tens of megabytes), while a zlib bomb
// stops here.
inline constexpr std::size_t kMaxInflatedMetadataBytes = std::size_t{128} << 20;

// The bytes of the metadata blocks a PNG file's chunks hold (chunks found by walkPngChunks),
// read whole from `source`, their CRC checked. Each throws tessik::Error naming the chunk and
// its offset for a chunk the file cuts short, a CRC that does not match, a malformed payload,
// or compressed data that is damaged or inflates past kMaxInflatedMetadataBytes: a block that
// cannot be given whole is not given at all.

// The ICC profile of an iCCP chunk, inflated.
std::string readIccProfile(tessik::RandomAccess& source, const tessik::FileChunk& chunk);
// The EXIF block of an eXIf chunk, as a TIFF structure: an "Exif\0\0" header some writers put
// in front of it is left out.
std::string readExif(tessik::RandomAccess& source, const tessik::FileChunk& chunk);
// The XMP packet of an iTXt chunk (compressed or not), a zTXt or a tEXt chunk of keyword
// "XML:com.adobe.xmp", inflated where compressed, every byte of it (NUL included).
std::string readXmp(tessik::RandomAccess& source, const tessik::FileChunk& chunk);

}  // namespace velmar::png
