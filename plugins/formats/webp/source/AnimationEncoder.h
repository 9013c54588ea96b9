#pragma once

#include <webp/encode.h>
#include <webp/mux.h>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "tessik/ImageView.h"
#include "tessik/MultiImageView.h"
#include "tessik/View.h"
#include "velmar/OptionMap.h"

namespace velmar::webp {

// The animated WebP files of the WebP writer: with the creation option "animation.frames", a
// multi-image view is encoded frame after frame by libwebp's animation encoder
// (WebPAnimEncoder), which keeps what it needs of each frame, so that one frame at a time is
// read from the view and held here (as the encoder's packed words).
//
// Every frame is encoded with the writer's settings (its options, creation keys and
// setOption), over which "animation.frame.{index}.{option}" sets one option for one frame.
// The animation's timing comes from the view's tessik::AnimationExtension (durations, loop
// count), or is 100 ms a frame, playing forever. Creation options of the animation encoder,
// each read only when present:
// - "webp.kmin", "webp.kmax" (integers): the least and most frames between key frames, as
//   libwebp takes them (its defaults: no key frames but the first);
// - "webp.allow_mixed" (bool): each frame lossy or lossless, whichever is smaller;
// - "webp.minimize_size" (bool): the encoder tries harder for a smaller file.
//
// Each frame is 1 to 4 unsigned 8-bit samples a pixel (grey, grey and alpha, RGB, RGBA) of
// the first frame's size; anything else is refused as the writer refuses a picture, a frame of
// another size with tessik::Error. A view of one frame gives the still file libwebp makes of
// it.
class AnimationEncoder {
public:
    // The settings of a frame: the writer's, with `frameOptions` applied over them.
    using FrameConfig = std::function<WebPConfig(const velmar::OptionMap& frameOptions)>;

    // The view's frames when `options` ask for an animation ("animation.frames" true) and the
    // view is a multi-image view; null otherwise.
    static std::shared_ptr<tessik::MultiImageView> framesOf(
        const std::shared_ptr<tessik::View>& view, const velmar::OptionMap& options);

    // The first frame, which stands for the whole animation in the writer's checks and gives
    // the file's metadata. tessik::Error "Impossible to read the stack" for a view that cannot
    // be read, "An animation needs at least one frame" for an empty one.
    static std::shared_ptr<tessik::ImageView> firstFrameOf(tessik::MultiImageView& frames);

    // Checks the first frame (as firstFrameOf gave it), the timing and the options; each
    // frame's options through `frameConfig`. tessik::Error for timing or options WebP cannot
    // hold.
    AnimationEncoder(std::shared_ptr<tessik::MultiImageView> frames,
                     std::shared_ptr<tessik::ImageView> first, const velmar::OptionMap& options,
                     FrameConfig frameConfig);
    // The animated file, every frame read and encoded in turn.
    std::vector<std::uint8_t> encode();

private:
    void readTiming();
    void readFrameOptions(const velmar::OptionMap& options);

    std::shared_ptr<tessik::MultiImageView> m_frames;
    std::shared_ptr<tessik::ImageView> m_first;
    FrameConfig m_frameConfig;
    std::vector<std::uint32_t> m_durations;
    std::uint32_t m_loopCount = 0;
    // The options set for single frames, by frame.
    std::map<std::uint64_t, velmar::OptionMap> m_frameOptions;
    WebPAnimEncoderOptions m_encoderOptions;
};

}  // namespace velmar::webp
