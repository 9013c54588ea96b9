#pragma once

// The metadata scan as first written: the whole file in memory, handed to libwebp's
// demuxer. Kept as the reference that the extractor's chunk-header scan must agree with.
#include <webp/demux.h>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace velmar::test {

struct WholeStreamScan {
    WebPDemuxState state = WEBP_DEMUX_PARSE_ERROR;
    std::uint32_t formatFlags = 0;
    std::vector<std::string> metadataChunks;     // "ICCP", "EXIF", "XMP" as found, in that order
    std::vector<std::uint64_t> metadataOffsets;  // where each one's payload starts
};

inline WholeStreamScan wholeStreamScan(const std::vector<std::uint8_t>& file) {
    WholeStreamScan scan;
    const WebPData data = {file.data(), file.size()};
    WebPDemuxer* demuxer = WebPDemuxPartial(&data, &scan.state);
    if (scan.state != WEBP_DEMUX_PARSE_ERROR) {
        scan.formatFlags = demuxer != nullptr ? WebPDemuxGetI(demuxer, WEBP_FF_FORMAT_FLAGS) : 0;
        const struct {
            std::uint32_t flag;
            const char* id;
            const char* name;
        } chunks[] = {
            {ICCP_FLAG, "ICCP", "ICCP"}, {EXIF_FLAG, "EXIF", "EXIF"}, {XMP_FLAG, "XMP ", "XMP"}};
        for (const auto& chunk : chunks) {
            WebPChunkIterator iterator;
            std::memset(&iterator, 0, sizeof iterator);
            if ((scan.formatFlags & chunk.flag) != 0 &&
                WebPDemuxGetChunk(demuxer, chunk.id, 1, &iterator)) {
                scan.metadataChunks.emplace_back(chunk.name);
                scan.metadataOffsets.push_back(
                    static_cast<std::uint64_t>(iterator.chunk.bytes - file.data()));
            }
            WebPDemuxReleaseChunkIterator(&iterator);
        }
    }
    WebPDemuxDelete(demuxer);
    return scan;
}

}  // namespace velmar::test
