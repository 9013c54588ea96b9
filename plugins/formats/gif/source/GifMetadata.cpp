/*
 * Reads the sub-block chain of a metadata application extension through a windowed reader and
 * returns its bytes, with the XMP reader keeping the length bytes as data and dropping the
 * trailer.
 */
#include "GifMetadata.h"

#include <fmt/format.h>

#include "WindowReader.h"
#include "tessik/Error.h"

namespace velmar::gif {

namespace {

constexpr std::size_t kWindowBytes = 65536;
// The XMP trailer: bytes 0x01, 0xFF, 0xFE ... 0x01, 0x00, then the block's terminator.
constexpr std::size_t kXmpTrailerBytes = 257;

// The sub-blocks from `block.offset` to their terminator, each with (`withLengths`) or without
// its length byte.
std::string subBlocks(tessik::RandomAccess& source, const tessik::FileChunk& block,
                      bool withLengths, const char* name) {
    common::WindowReader reader(source, kWindowBytes);
    std::string payload;
    // Each sub-block is a length byte and that many data bytes; a length of 0 ends the chain, so
    // an empty chain gives an empty string.
    for (std::uint64_t offset = block.offset;;) {
        std::uint8_t length = 0;
        if (!reader.byte(offset, length))
            throw tessik::Error(fmt::format("GIF {} block is cut short", name));
        if (length == 0)
            return payload;
        // With the length bytes kept, the payload is the block's raw bytes up to the terminator.
        if (withLengths)
            payload.push_back(static_cast<char>(length));
        const std::size_t at = payload.size();
        payload.resize(at + length);
        if (reader.read(offset + 1, length, reinterpret_cast<std::uint8_t*>(payload.data() + at)) !=
            length) {
            throw tessik::Error(fmt::format("GIF {} block is cut short", name));
        }
        offset += 1 + length;
    }
}

}  // namespace

std::string readIccProfile(tessik::RandomAccess& source, const tessik::FileChunk& block) {
    return subBlocks(source, block, false, "ICC profile");
}

std::string readXmp(tessik::RandomAccess& source, const tessik::FileChunk& block) {
    std::string packet = subBlocks(source, block, true, "XMP");
    // A packet of 257 bytes or fewer is returned whole.
    if (packet.size() > kXmpTrailerBytes)
        packet.resize(packet.size() - kXmpTrailerBytes);
    return packet;
}

}  // namespace velmar::gif
