/*
 * Copies ICC, EXIF and XMP payloads into and out of WebP files through libwebp's mux library. Both
 * functions parse the bytes with muxOf and walk the same three-entry table, which pairs each chunk
 * identifier with the PictureMetadata member holding its payload.
 */
#include "WebPMetadataChunks.h"

#include <webp/mux.h>
#include <memory>

#include "tessik/Error.h"

namespace velmar::cli {

namespace {

// The metadata chunks, by their identifiers.
struct MetadataChunk {
    const char* id;
    // A pointer to member, so metadata.*payload picks icc, exif or xmp.
    std::vector<std::uint8_t> PictureMetadata::*payload;
};
constexpr MetadataChunk kMetadataChunks[] = {
    {"ICCP", &PictureMetadata::icc},
    {"EXIF", &PictureMetadata::exif},
    {"XMP ", &PictureMetadata::xmp},
};

struct MuxDeleter {
    void operator()(WebPMux* mux) const { WebPMuxDelete(mux); }
};
using MuxPointer = std::unique_ptr<WebPMux, MuxDeleter>;

// A mux over `file`, which must outlive it: nothing is copied.
MuxPointer muxOf(const std::vector<std::uint8_t>& file) {
    const WebPData data = {file.data(), file.size()};
    MuxPointer mux(WebPMuxCreate(&data, 0));
    if (!mux)
        throw tessik::Error("libwebp's mux library cannot read the WebP file");
    return mux;
}

}  // namespace

std::vector<std::uint8_t> withMetadataChunks(const std::vector<std::uint8_t>& encoded,
                                             const PictureMetadata& metadata) {
    const MuxPointer mux = muxOf(encoded);
    for (const auto& chunk : kMetadataChunks) {
        const auto& payload = metadata.*chunk.payload;
        // An empty payload sets nothing, so a chunk with that identifier already in the file
        // stays.
        if (payload.empty())
            continue;
        const WebPData data = {payload.data(), payload.size()};
        // The flag 0 makes the mux refer to payload's bytes without copying them.
        if (WebPMuxSetChunk(mux.get(), chunk.id, &data, 0) != WEBP_MUX_OK)
            throw tessik::Error(std::string("libwebp's mux library refused the ") + chunk.id +
                                " chunk");
    }
    WebPData assembled = {nullptr, 0};
    const WebPMuxError result = WebPMuxAssemble(mux.get(), &assembled);
    // Frees the buffer WebPMuxAssemble allocated on every exit, the failure throw included; the
    // return copies it into a vector first.
    const std::unique_ptr<WebPData, void (*)(WebPData*)> release(&assembled, WebPDataClear);
    if (result != WEBP_MUX_OK)
        throw tessik::Error("libwebp's mux library cannot assemble the WebP file");
    return {assembled.bytes, assembled.bytes + assembled.size};
}

PictureMetadata metadataChunksOf(const std::vector<std::uint8_t>& file) {
    const MuxPointer mux = muxOf(file);
    PictureMetadata metadata;
    for (const auto& chunk : kMetadataChunks) {
        WebPData data = {nullptr, 0};
        // A missing chunk leaves its member empty.
        if (WebPMuxGetChunk(mux.get(), chunk.id, &data) == WEBP_MUX_OK)
            (metadata.*chunk.payload).assign(data.bytes, data.bytes + data.size);
    }
    return metadata;
}

}  // namespace velmar::cli
