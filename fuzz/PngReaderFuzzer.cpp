// Bytes as a PNG file through the PNG plugin, opened with "metadata.payloads" and
// "file.layout" so that the chunk walk, the metadata parsers and zlib inflation are fuzzed
// with the decoder; then a few regions the input chooses. The trailing 4 bytes choose the
// regions; the rest is the file. An oracle: whenever the plugin reads a whole picture, libpng's
// own decode of the same file gives the same pixels. Then, with "animation.frames", an APNG's
// frames are read, so that its chunk checks, the frames made of fdAT chunks and their
// composition are fuzzed too.
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "LibpngDecode.h"
#include "tessik/AnimationExtension.h"
#include "tessik/Error.h"
#include "tessik/FileLayoutExtension.h"
#include "tessik/StreamAccessFactory.h"
#include "velmar/OptionKeys.h"

// Images beyond this many pixels are skipped: a bogus header must not turn into an
// out-of-memory report.
constexpr std::uint64_t kMaxPixels = 4u << 20;

namespace {

// The PNG plugin, loaded once per process as the host loads it.
const velmar::PluginLibrary& pngPlugin() {
    static velmar::PluginLoader loader;
    static const auto library = loader.load(VELMAR_PNG_PLUGIN);
    return *library;
}

}  // namespace

namespace {

// The frames of an APNG, each read whole; animations beyond kMaxPixels in all are skipped.
void readFrames(const std::vector<std::uint8_t>& file) {
    velmar::OptionMap options;
    options.set(velmar::keys::kAnimationFrames, true);
    try {
        const auto view = pngPlugin().extractor->createExtractor(
            tessik::RandomAccessFactory::fromMemory(file), "PNG", options);
        const auto animation = std::dynamic_pointer_cast<tessik::AnimationExtension>(
            view->extension(tessik::kAnimationExtensionId));
        const std::uint64_t pixels = view->shape()[0] * view->shape()[1];
        if (!animation || pixels == 0 || pixels * animation->frameCount() > kMaxPixels)
            return;
        std::vector<std::uint8_t> out(pixels * 4);
        for (std::uint64_t i = 0; i < animation->frameCount(); ++i) {
            const auto frame = animation->frame(i);
            frame->readRegion(tessik::RegionX::createFullRegion(frame->shape()), out.data());
        }
    } catch (const tessik::Error&) {
        // A still picture, or one the plugin refuses.
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4)
        return 0;
    readFrames(std::vector<std::uint8_t>(data, data + size - 4));
    velmar::fuzz::InputReader choices(data + size - 4, 4);
    const std::vector<std::uint8_t> file(data, data + size - 4);
    velmar::OptionMap options;
    options.set(velmar::keys::kMetadataPayloads, true);
    options.set(velmar::keys::kFileLayout, true);
    std::vector<std::uint8_t> whole;
    try {
        const auto view = pngPlugin().extractor->createExtractor(
            tessik::RandomAccessFactory::fromMemory(file), "PNG", options);
        view->extension(tessik::kFileLayoutExtensionId);
        const std::uint64_t w = view->shape()[0], h = view->shape()[1];
        if (w * h > kMaxPixels || w == 0 || h == 0)
            return 0;
        const std::uint64_t pixel = view->dataType().byteCount();
        std::vector<std::uint8_t> out(w * h * pixel);
        for (int i = 0; i < 2; ++i) {
            const std::uint64_t x = choices.byte() % w, y = choices.byte() % h;
            view->readRegion(tessik::RegionX({x, y}, {w - x, h - y}), out.data());
        }
        view->read({w - 1, h - 1}, out.data());
        view->readRegion(tessik::RegionX({0, 0}, {w, h}), out.data());
        whole = std::move(out);
    } catch (const tessik::Error&) {
        // Refusals are the expected outcome for most inputs.
        return 0;
    }
    int channels = 0;
    std::vector<std::uint8_t> reference;
    try {
        reference = velmar::test::libpngPixels(file, channels);
    } catch (const std::runtime_error&) {
        __builtin_trap();  // the plugin read a picture libpng cannot
    }
    if (reference != whole)
        __builtin_trap();
    return 0;
}
