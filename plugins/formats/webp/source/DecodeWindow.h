#pragma once

#include "tessik/Region.h"
#include "tessik/Vector.h"

namespace velmar::webp {

// The rectangle of the picture libwebp is asked to decode for a region, and where the region
// lies in it (`offset`): the region is copied out of the decoded rectangle unless they are the
// same.
struct DecodeWindow {
    tessik::VectorX origin;
    tessik::VectorX size;
    tessik::VectorX offset;
};

// What widens a region into its decode window.
struct WindowRules {
    // A lossy picture decoded with fancy upsampling: each pixel's chroma is interpolated from
    // the chroma rows and columns on both sides of it, and libwebp treats the edges of a crop
    // as the picture's, so the window takes one more chroma row and column around the region
    // (where the picture has them).
    bool fancyLossy = false;
    // libwebp's crop gets this picture's alpha wrong below the top row: the window starts at
    // row 0.
    bool fromTopRow = false;
};

// The window of `region` (which lies in a picture of `picture` pixels). libwebp crops lossy
// pictures at even coordinates only, so every window starts at even coordinates; a region
// without pixels is not widened, so that libwebp refuses it as it is.
DecodeWindow decodeWindow(const tessik::RegionX& region, const tessik::VectorX& picture,
                          const WindowRules& rules);

}  // namespace velmar::webp
