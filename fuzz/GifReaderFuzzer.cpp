// Bytes as a GIF file through the GIF plugin, opened with "metadata.payloads", "file.layout" and
// "animation.frames" so that the block walk, the metadata readers, giflib's LZW decoding and
// the composition of frames are fuzzed together; then a few regions of the first frame and
// every frame of the animation. The trailing 4 bytes choose the regions; the rest is the file.
// An oracle: whenever the plugin reads every frame, giflib's own decoding of the same file
// (record by record, as gif2webp reads it), composed by the rules browsers follow, gives the same
// frames, where giflib reads the file at all.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "GifFixtures.h"
#include "tessik/AnimationExtension.h"
#include "tessik/Error.h"
#include "tessik/FileLayoutExtension.h"
#include "tessik/StreamAccessFactory.h"
#include "velmar/OptionKeys.h"

// Canvases beyond this many pixels, and animations beyond this many pixels in all frames, are
// skipped: a bogus header must not turn into an out-of-memory report or a slow unit.
constexpr std::uint64_t kMaxPixels = 1u << 20;
constexpr std::uint64_t kMaxAnimationPixels = 8u << 20;

namespace {

// The GIF plugin, loaded once per process as the host loads it.
const velmar::PluginLibrary& gifPlugin() {
    static velmar::PluginLoader loader;
    static const auto library = loader.load(VELMAR_GIF_PLUGIN);
    return *library;
}

std::vector<std::uint8_t> readWhole(tessik::ImageView& view) {
    std::vector<std::uint8_t> out(view.shape()[0] * view.shape()[1] * view.dataType().byteCount());
    view.readRegion(tessik::RegionX::createFullRegion(view.shape()), out.data());
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4)
        return 0;
    velmar::fuzz::InputReader choices(data + size - 4, 4);
    const std::vector<std::uint8_t> file(data, data + size - 4);
    velmar::OptionMap options;
    options.set(velmar::keys::kMetadataPayloads, true);
    options.set(velmar::keys::kFileLayout, true);
    options.set(velmar::keys::kAnimationFrames, true);
    std::vector<std::vector<std::uint8_t>> frames;
    try {
        const auto view = gifPlugin().extractor->createExtractor(
            tessik::RandomAccessFactory::fromMemory(file), "GIF", options);
        view->extension(tessik::kFileLayoutExtensionId);
        const std::uint64_t w = view->shape()[0], h = view->shape()[1];
        if (w * h > kMaxPixels || w == 0 || h == 0)
            return 0;
        std::vector<std::uint8_t> out(w * h * view->dataType().byteCount());
        for (int i = 0; i < 2; ++i) {
            const std::uint64_t x = choices.byte() % w, y = choices.byte() % h;
            view->readRegion(tessik::RegionX({x, y}, {w - x, h - y}), out.data());
        }
        view->read({w - 1, h - 1}, out.data());
        std::shared_ptr<tessik::AnimationExtension> animation;
        try {
            animation = std::dynamic_pointer_cast<tessik::AnimationExtension>(
                view->extension(tessik::kAnimationExtensionId));
        } catch (const tessik::Error&) {
            // a still picture: its one frame
        }
        if (!animation) {
            const auto rgba = readWhole(*view);
            if (view->dataType().elementCount() == 4) {
                frames.push_back(rgba);
            } else {
                frames.emplace_back();
                for (std::size_t p = 0; p < rgba.size(); p += 3)
                    frames.back().insert(frames.back().end(),
                                         {rgba[p], rgba[p + 1], rgba[p + 2], 255});
            }
        } else {
            if (animation->frameCount() * w * h > kMaxAnimationPixels)
                return 0;
            for (std::uint64_t i = 0; i < animation->frameCount(); ++i)
                frames.push_back(readWhole(*animation->frame(i)));
        }
    } catch (const tessik::Error&) {
        // Refusals are the expected outcome for most inputs.
        return 0;
    }
    velmar::test::GiflibFrames reference;
    try {
        reference = velmar::test::giflibFrames(file);
    } catch (const std::runtime_error&) {
        return 0;  // giflib is stricter here (a file without its trailer, say)
    }
    if (reference.frames != frames)
        __builtin_trap();
    return 0;
}
