#include "WebPEncodedImage.h"

#include <algorithm>

#include "BitstreamCopy.h"
#include "PluginIdentity.h"

namespace velmar::webp {

namespace {

// Bytes read at a time: the buffer grows with what the stream gives, not with what its
// length claims.
constexpr std::uint64_t kReadBlock = 1048576;

}  // namespace

std::string WebPEncodedImage::format() const {
    return kFormatName;
}

std::vector<std::uint8_t> WebPEncodedImage::fileBytes() const {
    m_stream->seek(0, tessik::SeekOrigin::END);
    const std::uint64_t length = m_stream->tell();
    m_stream->seek(0, tessik::SeekOrigin::BEGIN);
    std::vector<std::uint8_t> bytes;
    bytes.reserve(static_cast<std::size_t>(length) + kReadBlock);
    while (true) {
        const std::size_t start = bytes.size();
        bytes.resize(start + kReadBlock);
        const std::uint64_t n = m_stream->read(kReadBlock, bytes.data() + start);
        bytes.resize(start + static_cast<std::size_t>(std::min(n, kReadBlock)));
        if (n == 0 || m_stream->isEof())
            break;
    }
    requireImageChunk(bytes);
    return bytes;
}

}  // namespace velmar::webp
