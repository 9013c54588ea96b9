#include "JpegLayout.h"

#include <fmt/format.h>
#include <algorithm>
#include <optional>
#include <tuple>

#include "SequentialSource.h"
#include "tessik/Error.h"

namespace velmar::jpeg {

namespace {

constexpr int kSoi = 0xD8, kEoi = 0xD9, kSos = 0xDA, kTem = 0x01;

bool isRestart(int code) {
    return code >= 0xD0 && code <= 0xD7;
}

// Markers without a length field.
bool standsAlone(int code) {
    return code == kSoi || code == kEoi || code == kTem || isRestart(code);
}

bool isFrameHeader(int code) {
    return code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC;
}

std::string markerName(int code) {
    struct Named {
        int code;
        const char* name;
    };
    static constexpr Named kNames[] = {{0xC4, "DHT"}, {0xC8, "JPG"}, {0xCC, "DAC"}, {kSoi, "SOI"},
                                       {kEoi, "EOI"}, {kSos, "SOS"}, {0xDB, "DQT"}, {0xDC, "DNL"},
                                       {0xDD, "DRI"}, {0xDE, "DHP"}, {0xDF, "EXP"}, {0xFE, "COM"},
                                       {kTem, "TEM"}};
    for (const auto& named : kNames) {
        if (named.code == code)
            return named.name;
    }
    if (isFrameHeader(code))
        return fmt::format("SOF{}", code - 0xC0);
    if (isRestart(code))
        return fmt::format("RST{}", code - 0xD0);
    if (code >= 0xE0 && code <= 0xEF)
        return fmt::format("APP{}", code - 0xE0);
    if (code >= 0xF0 && code <= 0xFD)
        return fmt::format("JPG{}", code - 0xF0);
    return fmt::format("0x{:02X}", code);
}

// How the frame header `code` codes the pixels.
const char* codingOf(int code) {
    switch (code) {
        case 0xC0:
            return "baseline";
        case 0xC1:
            return "extended";
        case 0xC2:
            return "progressive";
        case 0xC3:
            return "lossless";
        case 0xC9:
            return "arithmetic";
        case 0xCA:
            return "progressive arithmetic";
        case 0xCB:
            return "lossless arithmetic";
        default:
            return "hierarchical";
    }
}

// The bytes of the file in order, one at a time, with their offsets.
class ByteReader {
public:
    explicit ByteReader(std::shared_ptr<tessik::RandomAccess> source)
        : m_source(std::move(source)) {}

    // The next byte; none at the end of the file.
    std::optional<int> next() {
        if (!refill())
            return std::nullopt;
        ++m_offset;
        return m_data[m_at++];
    }
    // Passes over `count` bytes; false when the file ends first.
    bool skip(std::uint64_t count) {
        while (count > 0) {
            if (!refill())
                return false;
            const std::size_t n =
                static_cast<std::size_t>(std::min<std::uint64_t>(count, m_size - m_at));
            m_at += n;
            m_offset += n;
            count -= n;
        }
        return true;
    }
    // Offset of the next byte.
    std::uint64_t offset() const { return m_offset; }

private:
    // False at the end of the file.
    bool refill() {
        if (m_at == m_size) {
            std::tie(m_data, m_size) = m_source.nextBlock();
            m_at = 0;
        }
        return m_at < m_size;
    }

    common::SequentialSource m_source;
    const std::uint8_t* m_data = nullptr;
    std::size_t m_size = 0;
    std::size_t m_at = 0;
    std::uint64_t m_offset = 0;
};

struct Marker {
    int code;
    std::uint64_t offset;  // of its 0xFF
};

// The next marker. Between segments, bytes that are not a marker are passed over, as libjpeg
// does; in entropy-coded data, stuffed zero bytes and restart markers are part of the data.
std::optional<Marker> nextMarker(ByteReader& reader, bool inEntropyData) {
    for (std::optional<int> byte = reader.next(); byte; byte = reader.next()) {
        if (*byte != 0xFF)
            continue;
        std::optional<int> code = reader.next();
        while (code && *code == 0xFF)
            code = reader.next();
        if (!code)
            return std::nullopt;
        if (*code == 0x00 || (inEntropyData && isRestart(*code)))
            continue;
        return Marker{*code, reader.offset() - 2};
    }
    return std::nullopt;
}

}  // namespace

tessik::FileLayout readJpegLayout(std::shared_ptr<tessik::RandomAccess> source) {
    tessik::FileLayout layout;
    layout.fileSize = source->size();
    layout.complete = false;
    ByteReader reader(std::move(source));
    bool inEntropyData = false;
    while (const auto marker = nextMarker(reader, inEntropyData)) {
        if (layout.chunks.size() == kMaxLayoutSegments) {
            throw tessik::Error(
                fmt::format("JPEG file has more than {} marker segments", kMaxLayoutSegments));
        }
        inEntropyData = false;
        if (standsAlone(marker->code)) {
            layout.chunks.push_back({markerName(marker->code), marker->offset + 2, 0});
            if (marker->code == kEoi) {
                layout.complete = true;
                break;
            }
            continue;
        }
        const auto high = reader.next();
        const auto low = reader.next();
        if (!high || !low)
            break;
        // A length below 2 (which would not even cover itself) ends the segment after its
        // length field, as libjpeg reads it.
        const std::uint64_t length = static_cast<std::uint64_t>(*high << 8 | *low);
        const std::uint64_t size = length < 2 ? 0 : length - 2;
        layout.chunks.push_back({markerName(marker->code), marker->offset + 4, size});
        std::uint64_t left = size;
        if (isFrameHeader(marker->code) && layout.coding.empty() && left > 0) {
            const auto precision = reader.next();
            if (!precision)
                break;
            layout.coding = codingOf(marker->code);
            layout.bitDepth = static_cast<std::uint32_t>(*precision);
            --left;
        }
        if (!reader.skip(left))
            break;
        inEntropyData = marker->code == kSos;
    }
    return layout;
}

}  // namespace velmar::jpeg
