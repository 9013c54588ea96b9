/*
 * Adds ICCP, EXIF and XMP chunks to an already encoded WebP file using libwebp's mux API.
 * withMetadataChunks builds a mux over the encoded bytes and sets one chunk for each non-empty
 * payload, in table order. It then hands the mux to assembledFile, which copies libwebp's
 * assembled output into a vector before that buffer is freed.
 */
#include "MetadataChunks.h"

#include <fmt/format.h>
#include <webp/mux.h>
#include <memory>
#include <optional>
#include <string>

#include "tessik/Error.h"

namespace velmar::webp {

std::vector<std::uint8_t> assembledFile(WebPMux& mux) {
    // Starts zeroed so that WebPDataClear in release has nothing to free if assembly fails early.
    WebPData assembled = {nullptr, 0};
    const WebPMuxError result = WebPMuxAssemble(&mux, &assembled);
    // Set up before the result check, so the assembled buffer is freed on the throw and on the
    // return alike.
    const std::unique_ptr<WebPData, void (*)(WebPData*)> release(&assembled, WebPDataClear);
    if (result != WEBP_MUX_OK)
        throw tessik::Error("WebP mux cannot assemble the file");
    // The bytes must be copied out here, because release frees assembled.bytes when the function
    // returns.
    return {assembled.bytes, assembled.bytes + assembled.size};
}

bool hasMetadataChunks(const tessik::MetadataPayloads& metadata) {
    for (const auto& chunk : kMetadataChunks) {
        // The pointer-to-member picks this entry's optional block out of the payloads.
        if (const auto& payload = metadata.*chunk.payload; payload && !payload->empty())
            return true;
    }
    return false;
}

std::vector<std::uint8_t> withMetadataChunks(const std::vector<std::uint8_t>& encoded,
                                             const tessik::MetadataPayloads& metadata) {
    // Nothing is copied: the encoded file and the payloads outlive the mux.
    const WebPData file = {encoded.data(), encoded.size()};
    // A null mux means libwebp could not parse the encoded bytes. Mux deletes the handle on every
    // exit path.
    const Mux mux(WebPMuxCreate(&file, 0));
    if (!mux)
        throw tessik::Error("WebP mux cannot read the encoded file");
    for (const auto& chunk : kMetadataChunks) {
        const auto& payload = metadata.*chunk.payload;
        if (!payload || payload->empty())
            continue;
        const WebPData data = {reinterpret_cast<const std::uint8_t*>(payload->data()),
                               payload->size()};
        // The chunk's four-character tag comes from the table, with a trailing space in "XMP ".
        if (WebPMuxSetChunk(mux.get(), chunk.id, &data, 0) != WEBP_MUX_OK)
            throw tessik::Error(fmt::format("WebP mux refused the {} chunk", chunk.id));
    }
    return assembledFile(*mux);
}

}  // namespace velmar::webp
