#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "velmar/Export.h"

namespace velmar {

// Bytes at the start of a file that are enough to tell its format.
inline constexpr std::size_t kSignatureBytes = 16;

// The format a file's first bytes announce, by the format names plugins use: "WEBP", "PNG",
// "JPEG", "GIF", "PGM", "PPM", "PAM", "PBM", "TIFF", "BMP"; empty when they announce none of
// them (or `size` is too small to tell).
VELMAR_API std::string formatOfSignature(const std::uint8_t* head, std::size_t size);

// How a person calls that format in a message: "WebP", "PNG", "JPEG", "GIF", "PGM (Netpbm)",
// ...; the name itself for any other.
VELMAR_API std::string formatDisplayName(const std::string& format);

}  // namespace velmar
