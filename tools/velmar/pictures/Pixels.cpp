/*
 * Allocates uninitialised 8-bit sample buffers with optional headroom, turns allocation failure
 * into tessik::Error, writes file headers into the headroom, and wraps the samples as a tessik
 * image view.
 */
#include "Pixels.h"

#include <fmt/format.h>
#include <cstring>
#include <limits>
#include <new>

#include "tessik/Error.h"
#include "tessik/ImageViewFactory.h"

namespace velmar::cli {

namespace {

[[noreturn]] void tooLarge(std::uint64_t width, std::uint64_t height, std::uint32_t channels,
                           const std::string& bytes) {
    throw tessik::Error(fmt::format("{} x {} pixels of {} bytes do not fit in memory ({} bytes)",
                                    width, height, channels, bytes));
}

}  // namespace

Pixels::Pixels(std::uint64_t width, std::uint64_t height, std::uint32_t channels,
               std::size_t headroom)
    : m_width(width), m_height(height), m_channels(channels), m_headroom(headroom) {
    constexpr std::uint64_t kMax = std::numeric_limits<std::size_t>::max();
    // Before allocating, checks that rows of width x channels bytes, times height, plus headroom
    // fit in size_t. Example: width 2^32 with 4 channels makes 2^34-byte rows, so a height of
    // about 2^30 or more is refused. A zero width or channel count skips the test, which avoids
    // dividing by zero, and allocates only the headroom.
    if (channels != 0 && width != 0 &&
        (width > kMax / channels || height > (kMax - headroom) / (width * channels))) {
        tooLarge(width, height, channels, "more than 2^64");
    }
    try {
        // The bytes are left uninitialised. A bad_alloc becomes tessik::Error naming the sample
        // bytes, without the headroom.
        m_memory = std::make_unique_for_overwrite<std::uint8_t[]>(headroom + byteCount());
    } catch (const std::bad_alloc&) {
        tooLarge(width, height, channels, std::to_string(byteCount()));
    }
}

const std::uint8_t* Pixels::prepend(std::string_view header) {
    if (header.size() > m_headroom)
        return nullptr;
    // The header ends exactly at data(): with headroom 128, a 15-byte header starts at offset 113
    // of the buffer. Each call overwrites the headroom.
    std::uint8_t* start = data() - header.size();
    std::memcpy(start, header.data(), header.size());
    return start;
}

std::shared_ptr<tessik::ImageView> viewOf(Pixels& pixels) {
    const tessik::DataType type(tessik::PrimitiveTypeId::UNSIGNED_INTEGER, pixels.channels(), 8);
    // The view spans the samples only, not the headroom.
    auto image = tessik::ImageViewFactory::fromBuffer({pixels.width(), pixels.height()}, type,
                                                      pixels.data(), pixels.byteCount());
    auto properties = tessik::ImageProperties::fromDataType(type);
    properties->imageInfo().setInterpretation(pixels.channels() >= 3
                                                  ? tessik::ImageInterpretation::RGB
                                                  : tessik::ImageInterpretation::GRAYSCALE);
    properties->imageInfo().setAlpha(pixels.channels() == 2 || pixels.channels() == 4);
    image->setProperties(properties);
    return image;
}

}  // namespace velmar::cli
