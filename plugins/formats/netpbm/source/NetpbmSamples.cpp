/*
 * Brings stored samples to 8 bits: at maxval 255 they are copied or left in place, one-byte
 * samples go through a 256-entry table built once, and two-byte big-endian samples are scaled one
 * by one. Each value is checked against maxval first.
 */
#include "NetpbmSamples.h"

#include <fmt/format.h>
#include <algorithm>

#include "tessik/Error.h"

namespace velmar::netpbm {

namespace {

// `value` of 0..maxval as 0..255, rounded to the nearest.
std::uint8_t scaled(std::uint32_t value, std::uint32_t maxval) {
    // value * 255 fits 32 bits for values up to 65535; maxval 1023, value 512 gives (130560 + 511)
    // / 1023 = 128.
    return static_cast<std::uint8_t>((value * 255 + maxval / 2) / maxval);
}

}  // namespace

NetpbmSamples::NetpbmSamples(std::uint32_t maxval) : m_maxval(maxval) {
    // The loop stops at maxval or 256 entries, whichever comes first.
    for (std::uint32_t value = 0; value <= maxval && value < m_scaled.size(); ++value)
        m_scaled[value] = scaled(value, maxval);
}

void NetpbmSamples::tooLarge(std::uint32_t value) const {
    throw tessik::Error(fmt::format("sample value {} above the maximum value {}", value, m_maxval));
}

void NetpbmSamples::convert(const std::uint8_t* src, std::uint64_t count, std::uint8_t* dst) const {
    if (asTheyAre()) {
        if (src != dst)
            std::copy(src, src + count, dst);
        return;
    }
    if (storedBytes() == 1) {
        for (std::uint64_t i = 0; i < count; ++i) {
            // Table entries above maxval stay zero, so without this check an out-of-range sample
            // would silently become 0.
            if (src[i] > m_maxval)
                tooLarge(src[i]);
            dst[i] = m_scaled[src[i]];
        }
        return;
    }
    for (std::uint64_t i = 0; i < count; ++i) {
        // Big-endian: bytes 0x01 0x00 make 256.
        const std::uint32_t value = std::uint32_t{src[2 * i]} << 8 | src[2 * i + 1];
        if (value > m_maxval)
            tooLarge(value);
        dst[i] = scaled(value, m_maxval);
    }
}

}  // namespace velmar::netpbm
