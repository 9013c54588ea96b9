#include "DecodeWindow.h"

#include <algorithm>

namespace velmar::webp {

DecodeWindow decodeWindow(const tessik::RegionX& region, const tessik::VectorX& picture,
                          const WindowRules& rules) {
    DecodeWindow window{tessik::VectorX(2), tessik::VectorX(2), tessik::VectorX(2)};
    const bool margins = rules.fancyLossy && region.elementCount() > 0;
    for (std::size_t axis = 0; axis < 2; ++axis) {
        const std::uint64_t start = region.origin()[axis];
        const std::uint64_t end = start + region.size()[axis];
        std::uint64_t from = start & ~std::uint64_t{1};
        std::uint64_t to = end;
        if (margins) {
            // Pixel p takes its chroma from chroma samples (p - 1) / 2 and (p + 1) / 2: the
            // window reaches the pixel before the region and the one after it, so that no
            // pixel of the region lies on an edge of the window the picture does not have.
            from = start == 0 ? 0 : (start - 1) & ~std::uint64_t{1};
            to = std::min(picture[axis], end + 1);
        }
        window.origin[axis] = from;
        window.size[axis] = to - from;
        window.offset[axis] = start - from;
    }
    if (rules.fromTopRow && window.origin[1] > 0 && window.size[1] > 0) {
        window.size[1] += window.origin[1];
        window.offset[1] += window.origin[1];
        window.origin[1] = 0;
    }
    return window;
}

}  // namespace velmar::webp
