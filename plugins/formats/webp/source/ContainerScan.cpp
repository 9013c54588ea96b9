#include "ContainerScan.h"

#include <cstring>
#include <iterator>

#include "ChunkWalk.h"
#include "ContainerLayout.h"
#include "SparseBuffer.h"

namespace velmar::webp {

namespace {

// In a simple file (an image chunk first) the demuxer reads at most an ALPH chunk, an image
// chunk and the header of the chunk after them.
constexpr int kSimpleFileChunks = 4;

// The metadata chunks whose presence the view reports, in the order of its children.
struct MetadataChunk {
    WebPFeatureFlags flag;
    const char* chunkId;
    const char* nodeName;
};
constexpr MetadataChunk kMetadataChunks[] = {
    {ICCP_FLAG, "ICCP", "ICCP"},
    {EXIF_FLAG, "EXIF", "EXIF"},
    {XMP_FLAG, "XMP ", "XMP"},
};

class Demuxer {
public:
    explicit Demuxer(WebPDemuxer* demuxer) : m_demuxer(demuxer) {}
    ~Demuxer() { WebPDemuxDelete(m_demuxer); }
    Demuxer(const Demuxer&) = delete;
    Demuxer& operator=(const Demuxer&) = delete;
    WebPDemuxer* get() const { return m_demuxer; }

private:
    WebPDemuxer* m_demuxer;
};

bool isImageChunk(const PieceReader& reader, std::uint64_t position) {
    return reader.tagIs(position, "VP8 ") || reader.tagIs(position, "VP8L");
}

// Follows a run of chunks from `position` the way the demuxer does: a frame (ANMF) is
// entered, since its chunks are parsed in turn; every other chunk is stepped over.
void followTheDemuxer(PieceReader& reader, std::uint64_t position, std::uint64_t end, int maxChunks,
                      bool stopAtImage) {
    int chunks = 0;
    walkChunks(reader, position, end, [&](std::uint64_t at, std::uint32_t size) {
        if (chunks++ == maxChunks || size > kMaxChunkPayload ||
            (stopAtImage && isImageChunk(reader, at))) {
            return Step::Stop;
        }
        return reader.tagIs(at, "ANMF") ? Step::IntoFrame : Step::Over;
    });
}

// Reads every byte the demuxer will look at.
void readWhatTheDemuxerReads(PieceReader& reader) {
    reader.fetch(0, kRiffHeader + kChunkHeader + kPayloadHead);
    if (!reader.tagIs(0, "RIFF") || !reader.tagIs(8, "WEBP")) {
        // Without a container the demuxer takes the data as a bare bitstream, whose first
        // bytes tell all, unless alpha comes first: then its chunks lead to the image's.
        if (reader.tagIs(0, "ALPH"))
            followTheDemuxer(reader, 0, reader.available(), std::numeric_limits<int>::max(), true);
        return;
    }
    const std::uint64_t riffEnd = std::uint64_t{reader.le32(4)} + kChunkHeader;
    const bool extended = reader.tagIs(kRiffHeader, "VP8X");
    followTheDemuxer(reader, kRiffHeader, riffEnd,
                     extended ? std::numeric_limits<int>::max() : kSimpleFileChunks, false);
}

// The decoder's choice of alpha chunk (libwebp's ParseOptionalChunks): in an extended file, or
// a bare stream that starts with "ALPH", it walks the chunks up to the first image chunk and
// keeps the last "ALPH" it passes. Any other file has no alpha chunk for the decoder.
std::optional<std::uint8_t> decoderAlphaHeader(PieceReader& reader) {
    std::uint64_t position = 0;
    std::uint64_t end = reader.available();
    if (reader.tagIs(0, "RIFF") && reader.tagIs(8, "WEBP") && reader.tagIs(kRiffHeader, "VP8X")) {
        position = kRiffHeader;
        end = std::uint64_t{reader.le32(4)} + kChunkHeader;
    } else if (!reader.tagIs(0, "ALPH")) {
        return std::nullopt;
    }
    std::optional<std::uint8_t> header;
    walkChunks(reader, position, end, [&](std::uint64_t at, std::uint32_t size) {
        if (isImageChunk(reader, at) || size > kMaxChunkPayload)
            return Step::Stop;
        if (reader.tagIs(at, "ALPH") && size > 0 && reader.has(at + kChunkHeader, 1))
            header = reader.byteAt(at + kChunkHeader);
        return Step::Over;
    });
    return header;
}

}  // namespace

ContainerScan scanContainer(tessik::StreamAccess& stream, bool withLayout) {
    stream.seek(0, tessik::SeekOrigin::END);
    const std::uint64_t length = stream.tell();
    stream.seek(0, tessik::SeekOrigin::BEGIN);
    SparseBuffer buffer(length);
    PieceReader reader(stream, buffer);
    readWhatTheDemuxerReads(reader);

    ContainerScan scan;
    scan.fileSize = length;
    scan.alphaHeader = decoderAlphaHeader(reader);
    if (withLayout)
        scan.layout = readContainerLayout(reader, length);
    const WebPData data = {buffer.data(), static_cast<std::size_t>(reader.available())};
    const Demuxer demuxer(WebPDemuxPartial(&data, &scan.state));
    if (scan.state == WEBP_DEMUX_PARSE_ERROR)
        return scan;
    scan.formatFlags =
        demuxer.get() != nullptr ? WebPDemuxGetI(demuxer.get(), WEBP_FF_FORMAT_FLAGS) : 0;
    for (const auto& chunk : kMetadataChunks) {
        WebPChunkIterator iterator;
        std::memset(&iterator, 0, sizeof iterator);
        if ((scan.formatFlags & chunk.flag) != 0 &&
            WebPDemuxGetChunk(demuxer.get(), chunk.chunkId, 1, &iterator)) {
            // The demuxer points at the payload; the size is the header's, without padding.
            const auto offset = static_cast<std::uint64_t>(iterator.chunk.bytes - buffer.data());
            scan.metadataChunks.push_back({chunk.nodeName, offset, reader.le32(offset - 4)});
        }
        WebPDemuxReleaseChunkIterator(&iterator);
    }
    return scan;
}

std::vector<MetadataChunkPlace> walkMetadataChunks(tessik::StreamAccess& stream) {
    stream.seek(0, tessik::SeekOrigin::END);
    const std::uint64_t length = stream.tell();
    stream.seek(0, tessik::SeekOrigin::BEGIN);
    SparseBuffer buffer(length);
    PieceReader reader(stream, buffer);
    reader.fetch(0, kRiffHeader + kChunkHeader + kPayloadHead);
    if (!reader.tagIs(0, "RIFF") || !reader.tagIs(8, "WEBP"))
        return {};
    std::vector<MetadataChunkPlace> found(std::size(kMetadataChunks));
    const std::uint64_t riffEnd = std::uint64_t{reader.le32(4)} + kChunkHeader;
    walkChunks(reader, kRiffHeader, riffEnd, [&](std::uint64_t at, std::uint32_t size) {
        if (at + kChunkHeader + size > reader.available())
            return Step::Stop;
        for (std::size_t i = 0; i < std::size(kMetadataChunks); ++i) {
            if (reader.tagIs(at, kMetadataChunks[i].chunkId) && found[i].name.empty())
                found[i] = {kMetadataChunks[i].nodeName, at + kChunkHeader, size};
        }
        return Step::Over;
    });
    std::vector<MetadataChunkPlace> chunks;
    for (auto& place : found) {
        if (!place.name.empty())
            chunks.push_back(std::move(place));
    }
    return chunks;
}

}  // namespace velmar::webp
