#include "PngMetadataChunks.h"

#include <fmt/format.h>
#include <zlib.h>
#include <string_view>

#include "CappedInflate.h"
#include "MetadataSelection.h"
#include "tessik/Error.h"

namespace velmar::png {

namespace {

constexpr std::uint64_t kHeaderBytes = 8;
constexpr std::uint64_t kCrcBytes = 4;
constexpr std::uint8_t kDeflate = 0;  // the one compression method of PNG

// "{type} chunk at offset {offset of its header}".
std::string nameOf(const tessik::FileChunk& chunk) {
    return fmt::format("{} chunk at offset {}", chunk.id, chunk.offset - kHeaderBytes);
}

[[noreturn]] void malformed(const tessik::FileChunk& chunk) {
    throw tessik::Error(fmt::format("PNG {} is malformed", nameOf(chunk)));
}

// The chunk's payload, whole, its CRC (over type and payload) checked.
std::string payloadOf(tessik::RandomAccess& source, const tessik::FileChunk& chunk) {
    // Checked before anything is allocated: a length the file does not hold costs nothing.
    if (chunk.offset + chunk.size + kCrcBytes > source.size())
        throw tessik::Error(fmt::format("PNG file cut short inside its {}", nameOf(chunk)));
    std::string bytes(chunk.size + kCrcBytes, '\0');
    if (source.readAt(chunk.offset, bytes.size(), bytes.data()) != bytes.size())
        throw tessik::Error(fmt::format("PNG file cut short inside its {}", nameOf(chunk)));
    const auto* data = reinterpret_cast<const Bytef*>(bytes.data());
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(chunk.id.data()), 4);
    crc = crc32(crc, data, static_cast<uInt>(chunk.size));
    const Bytef* stored = data + chunk.size;
    const uLong expected =
        uLong{stored[0]} << 24 | uLong{stored[1]} << 16 | uLong{stored[2]} << 8 | uLong{stored[3]};
    if (crc != expected)
        throw tessik::Error(
            fmt::format("PNG {} is damaged: its CRC does not match", nameOf(chunk)));
    bytes.resize(chunk.size);
    return bytes;
}

// The position after the NUL that ends a text field starting at `from`; malformed without it.
std::size_t afterNul(std::string_view payload, std::size_t from, const tessik::FileChunk& chunk) {
    const std::size_t nul = payload.find('\0', from);
    if (nul == std::string_view::npos)
        malformed(chunk);
    return nul + 1;
}

std::string inflated(std::string_view compressed, const tessik::FileChunk& chunk) {
    return inflateCapped(reinterpret_cast<const std::uint8_t*>(compressed.data()),
                         compressed.size(), kMaxInflatedMetadataBytes, "PNG " + nameOf(chunk));
}

}  // namespace

std::string readIccProfile(tessik::RandomAccess& source, const tessik::FileChunk& chunk) {
    const std::string payload = payloadOf(source, chunk);
    // Profile name, NUL, compression method, zlib data.
    const std::size_t method = afterNul(payload, 0, chunk);
    if (method >= payload.size() || static_cast<std::uint8_t>(payload[method]) != kDeflate)
        malformed(chunk);
    return inflated(std::string_view(payload).substr(method + 1), chunk);
}

std::string readExif(tessik::RandomAccess& source, const tessik::FileChunk& chunk) {
    return common::exifWithoutHeader(payloadOf(source, chunk));
}

std::string readXmp(tessik::RandomAccess& source, const tessik::FileChunk& chunk) {
    std::string payload = payloadOf(source, chunk);
    const std::string_view view(payload);
    const std::size_t text = afterNul(view, 0, chunk);  // after the keyword
    if (chunk.id == "tEXt")
        return payload.substr(text);
    if (chunk.id == "zTXt") {
        if (text >= view.size() || static_cast<std::uint8_t>(view[text]) != kDeflate)
            malformed(chunk);
        return inflated(view.substr(text + 1), chunk);
    }
    // iTXt: compression flag and method, language tag, NUL, translated keyword, NUL, text.
    if (text + 2 > view.size())
        malformed(chunk);
    const auto flag = static_cast<std::uint8_t>(view[text]);
    const auto method = static_cast<std::uint8_t>(view[text + 1]);
    const std::size_t start = afterNul(view, afterNul(view, text + 2, chunk), chunk);
    if (flag == 0)
        return payload.substr(start);
    if (flag != 1 || method != kDeflate)
        malformed(chunk);
    return inflated(view.substr(start), chunk);
}

}  // namespace velmar::png
