#include "tessik/ExifOrientation.h"

#include <cstdint>
#include <string_view>

namespace tessik {

namespace {

using namespace std::string_view_literals;

constexpr std::uint16_t kOrientationTag = 274;
constexpr std::uint16_t kShortType = 3;
constexpr std::size_t kEntrySize = 12;

// Numbers of the TIFF structure, in its byte order, each read only inside the block.
class TiffReader {
public:
    TiffReader(const std::string& block, std::size_t start) : m_block(block), m_start(start) {}

    bool has(std::size_t offset, std::size_t count) const {
        return m_start + offset <= m_block.size() && count <= m_block.size() - m_start - offset;
    }
    std::uint32_t number(std::size_t offset, int bytes) const {
        std::uint32_t value = 0;
        for (int i = 0; i < bytes; ++i) {
            const std::size_t at = static_cast<std::size_t>(bigEndian() ? i : bytes - 1 - i);
            value = value << 8 | static_cast<std::uint8_t>(m_block[m_start + offset + at]);
        }
        return value;
    }
    bool bigEndian() const { return m_block[m_start] == 'M'; }

private:
    const std::string& m_block;
    std::size_t m_start;
};

// The orientation value's place in the block (the first two bytes of the value field of the
// orientation entry of the first IFD, when that entry is one SHORT) and its byte order.
struct ValuePlace {
    std::size_t offset;
    bool bigEndian;
};

std::optional<ValuePlace> orientationPlace(const std::string& exif) {
    const std::size_t start = std::string_view(exif).substr(0, 6) == "Exif\0\0"sv ? 6 : 0;
    const TiffReader tiff(exif, start);
    if (!tiff.has(0, 8))
        return std::nullopt;
    const std::string_view order = std::string_view(exif).substr(start, 4);
    if (order != "II*\0"sv && order != "MM\0*"sv)
        return std::nullopt;
    const std::size_t ifd = tiff.number(4, 4);
    if (!tiff.has(ifd, 2))
        return std::nullopt;
    const std::uint32_t entries = tiff.number(ifd, 2);
    for (std::uint32_t i = 0; i < entries; ++i) {
        const std::size_t entry = ifd + 2 + i * kEntrySize;
        if (!tiff.has(entry, kEntrySize))
            return std::nullopt;
        if (tiff.number(entry, 2) != kOrientationTag)
            continue;
        if (tiff.number(entry + 2, 2) != kShortType || tiff.number(entry + 4, 4) != 1)
            return std::nullopt;
        return ValuePlace{start + entry + 8, tiff.bigEndian()};
    }
    return std::nullopt;
}

std::uint16_t valueAt(const std::string& exif, const ValuePlace& place) {
    const auto first = static_cast<std::uint8_t>(exif[place.offset]);
    const auto second = static_cast<std::uint8_t>(exif[place.offset + 1]);
    return static_cast<std::uint16_t>(place.bigEndian ? first << 8 | second : second << 8 | first);
}

}  // namespace

std::optional<int> exifOrientation(const std::string& exif) {
    const auto place = orientationPlace(exif);
    if (!place)
        return std::nullopt;
    const int value = valueAt(exif, *place);
    if (value < 1 || value > 8)
        return std::nullopt;
    return value;
}

std::string withExifOrientation(std::string exif, int orientation) {
    if (!exifOrientation(exif))
        return exif;
    const auto place = *orientationPlace(exif);
    const auto high = static_cast<char>(orientation >> 8 & 0xff);
    const auto low = static_cast<char>(orientation & 0xff);
    exif[place.offset] = place.bigEndian ? high : low;
    exif[place.offset + 1] = place.bigEndian ? low : high;
    return exif;
}

}  // namespace tessik
