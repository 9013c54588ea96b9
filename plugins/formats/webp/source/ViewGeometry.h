#pragma once

#include <cstdint>

#include "tessik/Vector.h"
#include "velmar/OptionMap.h"

namespace velmar::webp {

// What a view shows of its picture, from the creation options "webp.crop" ("X,Y,W,H") and
// "webp.scaled_size" ("W,H"): the whole picture, a rectangle of it, or either scaled by
// libwebp while it decodes (as dwebp -crop and -resize do).
struct ViewGeometry {
    bool cropped = false;
    // The rectangle, in the picture's pixels; the whole picture when not cropped.
    std::uint64_t cropX = 0, cropY = 0, cropWidth = 0, cropHeight = 0;
    bool scaled = false;
    // The scaled size, a 0 of the option resolved as libwebp resolves it.
    std::uint64_t scaledWidth = 0, scaledHeight = 0;

    // The view's shape: the scaled size, else the rectangle's.
    tessik::VectorX shape() const;
};

// The largest side of a scaled picture: WebP's own largest side.
inline constexpr std::uint64_t kMaxScaledSide = 16383;

// The geometry the options ask for, of a picture of `width` x `height` pixels.
// tessik::InvalidArgument for a text that is not four (two) non-negative integers, a rectangle
// without pixels or not inside the picture, a scaled size of 0 x 0 or with a side over
// kMaxScaledSide.
ViewGeometry readViewGeometry(const velmar::OptionMap& options, std::uint64_t width,
                              std::uint64_t height);

// Whether the options ask for a rectangle or a scaled size.
bool asksForGeometry(const velmar::OptionMap& options);

}  // namespace velmar::webp
