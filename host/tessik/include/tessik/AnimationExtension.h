#pragma once

#include <cstdint>
#include <memory>

#include "tessik/Export.h"
#include "tessik/Extension.h"
#include "tessik/ImageView.h"

namespace tessik {

// Identifier of the animation extension in a view's extension registry. Readers register it
// only when asked (see velmar/OptionKeys.h).
inline constexpr std::uint64_t kAnimationExtensionId = 101;

// The frames of an animated image, found under kAnimationExtensionId. Frames are numbered
// from 0; each is the whole canvas as shown once that frame is drawn (blended and disposed
// of as the file says), so that every frame is a picture of its own.
class TESSIK_API AnimationExtension : public Extension {
public:
    ~AnimationExtension() override;
    virtual std::uint64_t frameCount() const = 0;
    // How many times the animation plays; 0: forever.
    virtual std::uint32_t loopCount() const = 0;
    // How long frame `index` shows, in milliseconds. tessik::InvalidArgument past the last.
    virtual std::uint32_t frameDuration(std::uint64_t index) const = 0;
    // Frame `index` as an image view of the canvas's shape. Its pixels are made when it is
    // read; reading frames in order costs each frame's decoding once.
    // tessik::InvalidArgument past the last frame.
    virtual std::shared_ptr<ImageView> frame(std::uint64_t index) const = 0;
};

}  // namespace tessik
