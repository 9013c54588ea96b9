#pragma once

#include <array>
#include <cstdint>

namespace velmar::netpbm {

// A file's samples as 8-bit samples: as they are for a maximum value of 255, otherwise
// scaled from 0..maxval to 0..255 with rounding. Samples above 255 take two bytes,
// big-endian.
class NetpbmSamples {
public:
    explicit NetpbmSamples(std::uint32_t maxval);

    // Stored samples are the 8-bit samples: nothing to convert.
    bool asTheyAre() const { return m_maxval == 255; }
    std::uint32_t storedBytes() const { return m_maxval > 255 ? 2 : 1; }

    // `count` stored samples from `src` into `dst`, which may be `src` itself. tessik::Error
    // "sample value {v} above the maximum value {maxval}" for a sample the header does not allow.
    void convert(const std::uint8_t* src, std::uint64_t count, std::uint8_t* dst) const;

private:
    [[noreturn]] void tooLarge(std::uint32_t value) const;

    std::uint32_t m_maxval;
    // Scaled values of one-byte samples; entries above the maximum value are unused.
    std::array<std::uint8_t, 256> m_scaled{};
};

}  // namespace velmar::netpbm
