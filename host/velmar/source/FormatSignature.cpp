#include "velmar/FormatSignature.h"

#include <cstring>
#include <string_view>

namespace velmar {

namespace {

using namespace std::string_view_literals;

// A format's magic bytes at `offset`, and how people call it.
struct Signature {
    const char* format;
    std::size_t offset;
    std::string_view bytes;
};

// Checked in order. A RIFF file is WebP only when its form type says so.
constexpr Signature kSignatures[] = {
    {"WEBP", 8, "WEBP"sv},         {"PNG", 0, "\x89PNG\r\n\x1a\n"sv},
    {"JPEG", 0, "\xff\xd8\xff"sv}, {"GIF", 0, "GIF87a"sv},
    {"GIF", 0, "GIF89a"sv},        {"TIFF", 0, "II*\0"sv},
    {"TIFF", 0, "MM\0*"sv},        {"BMP", 0, "BM"sv},
};

struct DisplayName {
    const char* format;
    const char* name;
};
constexpr DisplayName kDisplayNames[] = {
    {"WEBP", "WebP"},        {"PNG", "PNG"},          {"JPEG", "JPEG"},
    {"GIF", "GIF"},          {"TIFF", "TIFF"},        {"BMP", "BMP"},
    {"PGM", "PGM (Netpbm)"}, {"PPM", "PPM (Netpbm)"}, {"PAM", "PAM (Netpbm)"},
    {"PBM", "PBM (Netpbm)"},
};

bool matches(const std::uint8_t* head, std::size_t size, const Signature& signature) {
    if (signature.offset == 8 && (size < 4 || std::memcmp(head, "RIFF", 4) != 0))
        return false;
    return size >= signature.offset + signature.bytes.size() &&
           std::memcmp(head + signature.offset, signature.bytes.data(), signature.bytes.size()) ==
               0;
}

// Netpbm: "P", a digit 1 to 7, then white space. P1 and P4 are bitmaps, P2 and P5 grey, P3
// and P6 colour (the first of each pair in text, the second binary), P7 the arbitrary map.
const char* netpbmFormat(const std::uint8_t* head, std::size_t size) {
    if (size < 3 || head[0] != 'P' || std::strchr(" \t\r\n", head[2]) == nullptr || head[2] == '\0')
        return nullptr;
    switch (head[1]) {
        case '1':
        case '4':
            return "PBM";
        case '2':
        case '5':
            return "PGM";
        case '3':
        case '6':
            return "PPM";
        case '7':
            return "PAM";
        default:
            return nullptr;
    }
}

}  // namespace

std::string formatOfSignature(const std::uint8_t* head, std::size_t size) {
    for (const auto& signature : kSignatures) {
        if (matches(head, size, signature))
            return signature.format;
    }
    if (const char* netpbm = netpbmFormat(head, size))
        return netpbm;
    return {};
}

std::string formatDisplayName(const std::string& format) {
    for (const auto& entry : kDisplayNames) {
        if (format == entry.format)
            return entry.name;
    }
    return format;
}

}  // namespace velmar
