#include "ContainerScan.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "SparseBuffer.h"

namespace velmar::webp {

namespace {

constexpr std::uint64_t kChunkHeader = 8;
constexpr std::uint64_t kRiffHeader = 12;
// Payload bytes read after each chunk header: more than any field the demuxer looks at there
// (VP8X 10, ANIM 6, ANMF 16, a VP8 frame header 10, a VP8L header with its first bits 8).
constexpr std::uint64_t kPayloadHead = 64;
// ANMF fields before the frame's own chunks.
constexpr std::uint64_t kFrameHeader = 16;
// The largest payload size the demuxer accepts; past it, it stops with an error.
constexpr std::uint32_t kMaxChunkPayload = std::numeric_limits<std::uint32_t>::max() - 9;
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

// Reads pieces of the stream into a buffer of the stream's length, at their own offsets.
class PieceReader {
public:
    PieceReader(tessik::StreamAccess& stream, SparseBuffer& buffer)
        : m_stream(stream), m_buffer(buffer), m_available(buffer.size()) {}

    // Reads the bytes from `offset`, as many of `count` as the data holds.
    void fetch(std::uint64_t offset, std::uint64_t count) {
        if (offset >= m_available)
            return;
        count = std::min(count, m_available - offset);
        m_stream.seek(static_cast<std::int64_t>(offset), tessik::SeekOrigin::BEGIN);
        const std::uint64_t got = m_stream.read(count, m_buffer.at(offset));
        if (got < count)
            m_available = offset + got;
    }
    // The bytes the data holds: the stream's length, or less where a read came back short.
    std::uint64_t available() const { return m_available; }
    bool has(std::uint64_t offset, std::uint64_t count) const {
        return offset + count <= m_available;
    }
    bool tagIs(std::uint64_t offset, const char* tag) const {
        return has(offset, 4) && std::memcmp(m_buffer.data() + offset, tag, 4) == 0;
    }
    std::uint8_t byteAt(std::uint64_t offset) const { return m_buffer.data()[offset]; }
    std::uint32_t le32(std::uint64_t offset) const {
        const std::uint8_t* p = m_buffer.data() + offset;
        return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
    }

private:
    tessik::StreamAccess& m_stream;
    SparseBuffer& m_buffer;
    std::uint64_t m_available;
};

// Follows a run of chunks from `position` the way the demuxer does, reading each header and
// the first bytes of each payload: a frame (ANMF) is entered, since its chunks are parsed
// in turn; every other chunk is stepped over.
void walkChunks(PieceReader& reader, std::uint64_t position, std::uint64_t end, int maxChunks,
                bool stopAtImage) {
    for (int chunk = 0; chunk < maxChunks; ++chunk) {
        if (position + kChunkHeader > std::min(end, reader.available()))
            return;
        reader.fetch(position, kChunkHeader + kPayloadHead);
        if (!reader.has(position, kChunkHeader))
            return;
        const std::uint64_t size = reader.le32(position + 4);
        if (size > kMaxChunkPayload)
            return;
        if (stopAtImage && (reader.tagIs(position, "VP8 ") || reader.tagIs(position, "VP8L")))
            return;
        position +=
            kChunkHeader + (reader.tagIs(position, "ANMF") ? kFrameHeader : size + (size & 1));
    }
}

// Reads every byte the demuxer will look at.
void readWhatTheDemuxerReads(PieceReader& reader) {
    reader.fetch(0, kRiffHeader + kChunkHeader + kPayloadHead);
    if (!reader.tagIs(0, "RIFF") || !reader.tagIs(8, "WEBP")) {
        // Without a container the demuxer takes the data as a bare bitstream, whose first
        // bytes tell all, unless alpha comes first: then its chunks lead to the image's.
        if (reader.tagIs(0, "ALPH"))
            walkChunks(reader, 0, reader.available(), std::numeric_limits<int>::max(), true);
        return;
    }
    const std::uint64_t riffEnd = std::uint64_t{reader.le32(4)} + kChunkHeader;
    const bool extended = reader.tagIs(kRiffHeader, "VP8X");
    walkChunks(reader, kRiffHeader, riffEnd,
               extended ? std::numeric_limits<int>::max() : kSimpleFileChunks, false);
}

// The decoder's choice of alpha chunk (libwebp's ParseOptionalChunks): in an extended file, or
// a bare stream that starts with "ALPH", it walks the chunks up to the first image chunk and
// keeps the last "ALPH" it passes. Any other file has no alpha chunk for the decoder.
std::optional<std::uint8_t> decoderAlphaHeader(const PieceReader& reader) {
    std::uint64_t position = 0;
    std::uint64_t end = reader.available();
    if (reader.tagIs(0, "RIFF") && reader.tagIs(8, "WEBP") && reader.tagIs(kRiffHeader, "VP8X")) {
        position = kRiffHeader;
        end = std::min(end, std::uint64_t{reader.le32(4)} + kChunkHeader);
    } else if (!reader.tagIs(0, "ALPH")) {
        return std::nullopt;
    }
    std::optional<std::uint8_t> header;
    while (position + kChunkHeader <= end && reader.has(position, kChunkHeader)) {
        if (reader.tagIs(position, "VP8 ") || reader.tagIs(position, "VP8L"))
            break;
        const std::uint64_t size = reader.le32(position + 4);
        if (size > kMaxChunkPayload)
            break;
        if (reader.tagIs(position, "ALPH") && size > 0 && reader.has(position + kChunkHeader, 1))
            header = reader.byteAt(position + kChunkHeader);
        position += kChunkHeader + size + (size & 1);
    }
    return header;
}

}  // namespace

ContainerScan scanContainer(tessik::StreamAccess& stream) {
    stream.seek(0, tessik::SeekOrigin::END);
    const std::uint64_t length = stream.tell();
    stream.seek(0, tessik::SeekOrigin::BEGIN);
    SparseBuffer buffer(length);
    PieceReader reader(stream, buffer);
    readWhatTheDemuxerReads(reader);

    ContainerScan scan;
    scan.alphaHeader = decoderAlphaHeader(reader);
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
            scan.metadataChunks.emplace_back(chunk.nodeName);
        }
        WebPDemuxReleaseChunkIterator(&iterator);
    }
    return scan;
}

}  // namespace velmar::webp
