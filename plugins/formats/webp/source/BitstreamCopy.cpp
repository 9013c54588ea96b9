#include "BitstreamCopy.h"

#include <fmt/format.h>
#include <webp/decode.h>
#include <webp/mux.h>
#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "MetadataChunks.h"
#include "MetadataSelection.h"
#include "tessik/Error.h"

namespace velmar::webp {

namespace {

constexpr std::uint64_t kChunkHeaderSize = 8;
constexpr std::uint64_t kRiffHeaderSize = 12;
constexpr std::uint32_t kVp8xPayloadSize = 10;
constexpr std::uint8_t kVp8lSignature = 0x2f;

// A chunk as it lies in the data: its identifier and its payload.
struct Chunk {
    std::string id;
    const std::uint8_t* payload = nullptr;
    std::uint32_t size = 0;
};

// The chunks of a still file that libwebp's decoder reads, and those of kinds it skips.
struct StillChunks {
    std::optional<Chunk> alpha, image;
    // In the order of kMetadataChunks: ICCP, EXIF, XMP.
    std::array<std::optional<Chunk>, std::size(kMetadataChunks)> metadata;
    std::vector<Chunk> others;
};

// The index of the metadata chunk `id` in kMetadataChunks; none for another kind.
std::optional<std::size_t> metadataIndex(std::string_view id) {
    for (std::size_t i = 0; i < std::size(kMetadataChunks); ++i) {
        if (id == kMetadataChunks[i].id)
            return i;
    }
    return std::nullopt;
}

std::uint32_t le32(const std::uint8_t* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

std::string_view idAt(const std::uint8_t* bytes) {
    return {reinterpret_cast<const char*>(bytes), 4};
}

bool isImageChunk(std::string_view id) {
    return id == "VP8 " || id == "VP8L";
}

tessik::Error endsEarly(const std::string& detail) {
    return tessik::Error("Image data ends early: " + detail);
}

// The chunks of `file` as libwebp's decoder walks them: inside the RIFF size and the data,
// the last ALPH before the image chunk, the first image chunk, the first chunk of each
// metadata kind. Data without a container is one bare image chunk (or a run of chunks that
// starts with one, or with ALPH).
StillChunks stillChunksOf(const std::vector<std::uint8_t>& file) {
    const std::uint8_t* data = file.data();
    const std::uint64_t size = file.size();
    StillChunks chunks;
    std::uint64_t position = 0;
    std::uint64_t end = size;
    if (size >= kRiffHeaderSize && idAt(data) == "RIFF" && idAt(data + 8) == "WEBP") {
        position = kRiffHeaderSize;
        end = std::min<std::uint64_t>(size, kChunkHeaderSize + le32(data + 4));
    } else if (size < kChunkHeaderSize || !(isImageChunk(idAt(data)) || idAt(data) == "ALPH")) {
        chunks.image = Chunk{size > 0 && data[0] == kVp8lSignature ? "VP8L" : "VP8 ", data,
                             static_cast<std::uint32_t>(size)};
        return chunks;
    }
    while (position + kChunkHeaderSize <= end) {
        const std::string_view id = idAt(data + position);
        const std::uint32_t chunkSize = le32(data + position + 4);
        const std::uint64_t payloadEnd = position + kChunkHeaderSize + chunkSize;
        const bool image = isImageChunk(id);
        // The image chunk may outrun a RIFF size that says too little, not the data.
        if (payloadEnd > (image ? size : end)) {
            if (chunks.image)
                break;  // what follows the image is cut short: left out
            throw endsEarly(fmt::format("the file holds {} of the {} bytes of its {} chunk",
                                        size - std::min(size, position + kChunkHeaderSize),
                                        chunkSize, id.substr(0, id.find_last_not_of(' ') + 1)));
        }
        const Chunk chunk{std::string(id), data + position + kChunkHeaderSize, chunkSize};
        if (image) {
            if (chunks.image)
                break;
            chunks.image = chunk;
        } else if (id == "ALPH") {
            if (!chunks.image)
                chunks.alpha = chunk;
        } else if (id == "ANIM" || id == "ANMF") {
            throw tessik::Error("A WebP animation cannot be copied as a still picture");
        } else if (const auto kind = metadataIndex(id)) {
            if (!chunks.metadata[*kind])
                chunks.metadata[*kind] = chunk;
        } else if (id != "VP8X") {
            chunks.others.push_back(chunk);
        }
        position = payloadEnd + (chunkSize & 1);
    }
    if (!chunks.image)
        throw endsEarly("the file holds no image chunk");
    return chunks;
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void put24(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 0; shift < 24; shift += 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void putChunk(std::vector<std::uint8_t>& out, const Chunk& chunk) {
    out.insert(out.end(), chunk.id.begin(), chunk.id.end());
    put32(out, chunk.size);
    out.insert(out.end(), chunk.payload, chunk.payload + chunk.size);
    if (chunk.size & 1)
        out.push_back(0);
}

// A well-formed still file of `chunks`: an extended header whose flags and canvas say what
// the chunks hold where one is needed, the chunks in the order the mux library writes them.
std::vector<std::uint8_t> rebuiltFile(const StillChunks& chunks) {
    const Chunk& image = *chunks.image;
    std::vector<std::uint8_t> imageChunk;
    putChunk(imageChunk, image);
    int width = 0, height = 0;
    if (!WebPGetInfo(imageChunk.data(), imageChunk.size(), &width, &height))
        throw tessik::Error("WebP image chunk cannot be read");
    const bool lossless = image.id == "VP8L";
    // The alpha of a lossless image is in its own header; an ALPH chunk beside it is unused.
    const bool alpha = lossless ? image.size >= 5 && (le32(image.payload + 1) >> 28 & 1) != 0
                                : chunks.alpha.has_value();
    std::uint32_t flags = alpha ? std::uint32_t{ALPHA_FLAG} : 0;
    for (std::size_t i = 0; i < chunks.metadata.size(); ++i) {
        if (chunks.metadata[i])
            flags |= static_cast<std::uint32_t>(kMetadataChunks[i].flag);
    }

    std::vector<std::uint8_t> body;
    if (flags != 0 || !chunks.others.empty()) {
        body.insert(body.end(), {'V', 'P', '8', 'X'});
        put32(body, kVp8xPayloadSize);
        put32(body, flags);
        put24(body, static_cast<std::uint32_t>(width - 1));
        put24(body, static_cast<std::uint32_t>(height - 1));
    }
    // ICCP before the image, EXIF and XMP after it.
    const auto& [icc, exif, xmp] = chunks.metadata;
    if (icc)
        putChunk(body, *icc);
    if (chunks.alpha && !lossless)
        putChunk(body, *chunks.alpha);
    body.insert(body.end(), imageChunk.begin(), imageChunk.end());
    for (const auto* chunk : {&exif, &xmp}) {
        if (*chunk)
            putChunk(body, **chunk);
    }
    for (const auto& chunk : chunks.others)
        putChunk(body, chunk);

    std::vector<std::uint8_t> file = {'R', 'I', 'F', 'F'};
    put32(file, static_cast<std::uint32_t>(body.size() + 4));
    file.insert(file.end(), {'W', 'E', 'B', 'P'});
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

// Whether a chunk's payload holds `block` already.
bool holds(const WebPData& payload, const std::string& block, bool exif) {
    std::string current(reinterpret_cast<const char*>(payload.bytes), payload.size);
    if (exif)
        return common::exifWithoutHeader(std::move(current)) == common::exifWithoutHeader(block);
    return current == block;
}

}  // namespace

void requireImageChunk(const std::vector<std::uint8_t>& file) {
    stillChunksOf(file);
}

std::vector<std::uint8_t> copiedWithMetadata(const std::vector<std::uint8_t>& file,
                                             const tessik::MetadataPayloads& metadata) {
    // The mux reads the data in place: `file`, or the rebuilt file, outlives it.
    std::vector<std::uint8_t> rebuilt;
    WebPData data = {file.data(), file.size()};
    Mux mux(WebPMuxCreate(&data, 0));
    if (!mux) {
        rebuilt = rebuiltFile(stillChunksOf(file));
        data = {rebuilt.data(), rebuilt.size()};
        mux.reset(WebPMuxCreate(&data, 0));
        if (!mux)
            throw tessik::Error("WebP mux cannot read the image chunks");
    }
    for (const auto& chunk : kMetadataChunks) {
        const auto& block = metadata.*chunk.payload;
        WebPData current = {nullptr, 0};
        const bool present = WebPMuxGetChunk(mux.get(), chunk.id, &current) == WEBP_MUX_OK;
        const bool exif = std::strcmp(chunk.id, "EXIF") == 0;
        if (!block || block->empty()) {
            if (present && WebPMuxDeleteChunk(mux.get(), chunk.id) != WEBP_MUX_OK)
                throw tessik::Error(fmt::format("WebP mux cannot remove the {} chunk", chunk.id));
        } else if (!present || !holds(current, *block, exif)) {
            const WebPData payload = {reinterpret_cast<const std::uint8_t*>(block->data()),
                                      block->size()};
            if (WebPMuxSetChunk(mux.get(), chunk.id, &payload, 0) != WEBP_MUX_OK)
                throw tessik::Error(fmt::format("WebP mux refused the {} chunk", chunk.id));
        }
    }
    return assembledFile(*mux);
}

}  // namespace velmar::webp
