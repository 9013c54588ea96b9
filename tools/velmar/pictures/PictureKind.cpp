/*
 * Tells picture formats apart by their leading bytes. pictureKindOf tests WebP first, then
 * kSignatures in order, then the Netpbm pattern, and returns the first match. pictureKindOfFile
 * feeds it up to 12 bytes read from a path, and pictureKindName names a kind for messages.
 */
#include "PictureKind.h"

#include <fcntl.h>
#include <unistd.h>
#include <cstring>
#include <string_view>

namespace velmar::cli {

namespace {

using namespace std::string_view_literals;

struct Signature {
    PictureKind kind;
    // The sv literals keep embedded zero bytes in the length, so "II*\0" compares all four bytes.
    std::string_view bytes;  // at the start of the file
};

// Magic numbers of the formats a person is likely to hand the tool by mistake.
constexpr Signature kSignatures[] = {
    {PictureKind::Png, "\x89PNG\r\n\x1a\n"sv},
    {PictureKind::Jpeg, "\xff\xd8\xff"sv},
    {PictureKind::Gif, "GIF8"sv},
    {PictureKind::Tiff, "II*\0"sv},
    {PictureKind::Tiff, "MM\0*"sv},
    {PictureKind::Bmp, "BM"sv},
};

bool startsWith(const std::uint8_t* head, std::size_t size, const Signature& signature) {
    return size >= signature.bytes.size() &&
           std::memcmp(head, signature.bytes.data(), signature.bytes.size()) == 0;
}

}  // namespace

PictureKind pictureKindOf(const std::uint8_t* head, std::size_t size) {
    // WebP needs 12 bytes: "RIFF", four size bytes that are not compared, then "WEBP".
    if (size >= 12 && std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WEBP", 4) == 0)
        return PictureKind::WebP;
    for (const auto& signature : kSignatures) {
        if (startsWith(head, size, signature))
            return signature.kind;
    }
    // 'P', a digit from 1 to 7, then a white-space byte, as in "P6\n".
    if (size >= 3 && head[0] == 'P' && head[1] >= '1' && head[1] <= '7' &&
        (head[2] == '\n' || head[2] == ' ' || head[2] == '\r' || head[2] == '\t'))
        return PictureKind::Netpbm;
    return PictureKind::Unknown;
}

std::string pictureKindName(PictureKind kind) {
    switch (kind) {
        case PictureKind::WebP:
            return "WebP";
        case PictureKind::Png:
            return "PNG";
        case PictureKind::Jpeg:
            return "JPEG";
        case PictureKind::Netpbm:
            return "PNM (PPM, PGM or PAM)";
        case PictureKind::Gif:
            return "GIF";
        case PictureKind::Tiff:
            return "TIFF";
        case PictureKind::Bmp:
            return "BMP";
        case PictureKind::Unknown:
            break;
    }
    // Unknown, and any value outside the enum, give an empty string.
    return {};
}

PictureKind pictureKindOfFile(const std::string& path) {
    // O_NONBLOCK keeps the open of a FIFO from waiting for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return PictureKind::Unknown;
    std::uint8_t head[12];
    const ssize_t n = ::read(fd, head, sizeof head);
    ::close(fd);
    // A failed or empty read gives Unknown; a short read is classified on what arrived.
    return n > 0 ? pictureKindOf(head, static_cast<std::size_t>(n)) : PictureKind::Unknown;
}

}  // namespace velmar::cli
