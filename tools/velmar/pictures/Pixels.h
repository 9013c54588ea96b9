#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "tessik/ImageView.h"

namespace velmar::cli {

// 8-bit pixels in memory, row after row, `channels` samples per pixel (1 grey, 2 grey and
// alpha, 3 RGB, 4 RGBA).
//
// The samples are not initialised: whoever fills them (a decoder) writes them, so memory
// becomes resident only as real data arrives, whatever size a header claimed.
//
// `headroom` spare bytes may be kept in front of the samples, so that a file header can be put
// right before them and header and samples leave in one write, without a copy.
class Pixels {
public:
    // tessik::Error "{w} x {h} pixels of {c} bytes do not fit in memory ({n} bytes)" when
    // the buffer cannot be had; never std::bad_alloc.
    Pixels(std::uint64_t width, std::uint64_t height, std::uint32_t channels,
           std::size_t headroom = 0);

    std::uint64_t width() const { return m_width; }
    std::uint64_t height() const { return m_height; }
    std::uint32_t channels() const { return m_channels; }
    std::uint64_t rowBytes() const { return m_width * m_channels; }
    std::uint64_t byteCount() const { return rowBytes() * m_height; }
    std::uint8_t* data() { return m_memory.get() + m_headroom; }
    const std::uint8_t* data() const { return m_memory.get() + m_headroom; }
    const std::uint8_t* row(std::uint64_t y) const { return data() + y * rowBytes(); }
    std::uint8_t* row(std::uint64_t y) { return data() + y * rowBytes(); }

    // Copies `header` into the headroom so that it ends where the samples begin, and returns
    // where it starts; null, and nothing copied, when the headroom is too small for it.
    const std::uint8_t* prepend(std::string_view header);

private:
    std::uint64_t m_width;
    std::uint64_t m_height;
    std::uint32_t m_channels;
    std::size_t m_headroom;
    std::unique_ptr<std::uint8_t[]> m_memory;  // the headroom, then the samples
};

// An image view over the pixels, neither owning nor copying them, with the interpretation
// and alpha its channel count implies. The pixels must outlive it.
std::shared_ptr<tessik::ImageView> viewOf(Pixels& pixels);

}  // namespace velmar::cli
