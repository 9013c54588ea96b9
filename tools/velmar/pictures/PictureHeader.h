#pragma once

#include <cstdint>
#include <functional>

namespace velmar::cli {

// What a picture file's header declares, known before any pixel is read or allocated.
struct PictureHeader {
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    std::uint32_t channels = 0;  // after expansion to 8-bit grey, grey+alpha, RGB or RGBA
};

// Called by a reader with the header, before it allocates the pixels; throws to refuse.
using HeaderCheck = std::function<void(const PictureHeader&)>;

}  // namespace velmar::cli
