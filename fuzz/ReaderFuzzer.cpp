// Bytes as a WebP file over an in-memory stream, then a few regions the input chooses. The
// trailing 4 bytes choose the regions; the rest is the file. A second oracle: the extractor's
// metadata scan, which reads chunk headers only, must agree with libwebp's demuxer run over
// the whole file in memory (state, format flags, metadata chunks and where they are, and the
// view's children or "Error during parsing"), and the layout read from the same chunk headers
// must be what a walk over the whole file finds; any disagreement traps. The file is opened a
// second time with the payloads, the layout and the frames asked for: the layout must agree,
// the payloads are read, and a frame or two is drawn (bounded by the pixel limit). A third
// time with fancy upsampling, a region of it is read; a fourth with a crop and a scaled size
// the input chooses, the scaled view is read in strips from the top and in a region.
#include <algorithm>
#include <string>
#include <vector>

#include "ContainerScan.h"
#include "FuzzSupport.h"
#include "WholeFileLayout.h"
#include "WholeStreamScan.h"
#include "tessik/AnimationExtension.h"
#include "tessik/Error.h"
#include "tessik/FileLayoutExtension.h"
#include "tessik/MemoryStreamAccess.h"
#include "tessik/MetadataPayloads.h"
#include "tessik/StreamAccessFactory.h"
#include "velmar/OptionKeys.h"

// Images beyond this many pixels are skipped: a bogus header must not turn into an
// out-of-memory report.
constexpr std::uint64_t kMaxPixels = 4u << 20;
// Pixels drawn on the way to a frame of an animation: frames beyond are not read.
constexpr std::uint64_t kMaxCompositions = 16u << 20;

namespace {

std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const auto& name : names)
        text += name + " ";
    return text;
}

bool sameLayout(const tessik::FileLayout& a, const tessik::FileLayout& b) {
    if (a.fileSize != b.fileSize || a.coding != b.coding || a.bitDepth != b.bitDepth ||
        a.complete != b.complete || a.animated != b.animated || a.loopCount != b.loopCount ||
        a.frameDurations != b.frameDurations || a.chunks.size() != b.chunks.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.chunks.size(); ++i) {
        if (a.chunks[i].id != b.chunks[i].id || a.chunks[i].offset != b.chunks[i].offset ||
            a.chunks[i].size != b.chunks[i].size) {
            return false;
        }
    }
    return true;
}

// The chunk-header scan gives what the whole-file demuxer gives, and the layout what the
// whole-file walk gives.
void requireScanAgrees(const std::vector<std::uint8_t>& file,
                       const velmar::test::WholeStreamScan& reference,
                       const tessik::FileLayout& layout) {
    tessik::MemoryStreamAccess stream(file);
    const auto scan = velmar::webp::scanContainer(stream, true);
    std::vector<std::string> names;
    std::vector<std::uint64_t> offsets;
    for (const auto& chunk : scan.metadataChunks) {
        names.push_back(chunk.name);
        offsets.push_back(chunk.offset);
    }
    if (scan.state != reference.state || scan.formatFlags != reference.formatFlags ||
        names != reference.metadataChunks || offsets != reference.metadataOffsets || !scan.layout ||
        !sameLayout(*scan.layout, layout)) {
        __builtin_trap();
    }
}

std::vector<std::string> childNames(const tessik::ImageView& view) {
    std::vector<std::string> names;
    for (const auto& child : view.metadata()->children())
        names.push_back(child->name());
    return names;
}

// Opens with every key: the view agrees with the plain one, the layout with the reference;
// the payloads are read at opening, and a frame or two of an animation is drawn.
void openWithEveryKey(const std::vector<std::uint8_t>& file,
                      const velmar::test::WholeStreamScan& reference,
                      const tessik::FileLayout& layout, velmar::fuzz::InputReader& choices) {
    velmar::OptionMap options;
    options.set(velmar::keys::kMetadataPayloads, true);
    options.set(velmar::keys::kFileLayout, true);
    options.set(velmar::keys::kAnimationFrames, true);
    auto view = velmar::fuzz::webpPlugin().extractor->createExtractor(
        tessik::StreamAccessFactory::fromMemory(file), "WEBP", options);
    if (joined(childNames(*view)) != joined(reference.metadataChunks))
        __builtin_trap();
    const auto extension = std::dynamic_pointer_cast<tessik::FileLayoutExtension>(
        view->extension(tessik::kFileLayoutExtensionId));
    if (!extension || !sameLayout(extension->layout(), layout))
        __builtin_trap();
    tessik::MetadataPayloads::of(view->metadata().get());
    const std::uint64_t w = view->shape()[0], h = view->shape()[1];
    if (w * h > kMaxPixels || w == 0 || h == 0 || !layout.animated)
        return;
    const auto animation = std::dynamic_pointer_cast<tessik::AnimationExtension>(
        view->extension(tessik::kAnimationExtensionId));
    if (!animation || animation->frameCount() == 0)
        return;
    const std::uint64_t frames = std::min(animation->frameCount(), kMaxCompositions / (w * h));
    std::vector<std::uint8_t> out(w * h * 4);
    for (int i = 0; i < 2 && frames > 0; ++i) {
        const std::uint64_t index = choices.byte() % frames;
        animation->frame(index)->readRegion(tessik::RegionX({0, 0}, {w, h}), out.data());
    }
}

// Fancy upsampling, then a crop scaled to a size the input chooses (a 0 side keeping the
// aspect ratio), read from the top in strips and in a region.
void readFancyAndScaled(const std::vector<std::uint8_t>& file, velmar::fuzz::InputReader& choices) {
    velmar::OptionMap options;
    options.set("webp.fancy_upsampling", true);
    const auto& extractor = velmar::fuzz::webpPlugin().extractor;
    auto view =
        extractor->createExtractor(tessik::StreamAccessFactory::fromMemory(file), "WEBP", options);
    const std::uint64_t w = view->shape()[0], h = view->shape()[1];
    if (w * h > kMaxPixels || w == 0 || h == 0)
        return;
    const std::uint64_t x = choices.byte() % w, y = choices.byte() % h;  // every parity
    std::vector<std::uint8_t> out(w * h * view->dataType().byteCount());
    view->readRegion(tessik::RegionX({x, y}, {w - x, h - y}), out.data());

    const std::uint64_t scaledWidth = 1 + choices.byte() % 64, scaledHeight = choices.byte() % 64;
    options.set("webp.crop", std::to_string(x) + "," + std::to_string(y) + "," +
                                 std::to_string(w - x) + "," + std::to_string(h - y));
    options.set("webp.scaled_size",
                std::to_string(scaledWidth) + "," + std::to_string(scaledHeight));
    options.set(velmar::keys::kReadTopDown, true);
    auto scaled =
        extractor->createExtractor(tessik::StreamAccessFactory::fromMemory(file), "WEBP", options);
    const std::uint64_t sw = scaled->shape()[0], sh = scaled->shape()[1];
    std::vector<std::uint8_t> rows(sw * sh * scaled->dataType().byteCount());
    const std::uint64_t rowBytes = sw * scaled->dataType().byteCount();
    for (std::uint64_t top = 0; top < sh; top += 7) {
        const std::uint64_t count = std::min<std::uint64_t>(7, sh - top);
        scaled->readRegion(tessik::RegionX({0, top}, {sw, count}), rows.data() + top * rowBytes);
    }
    scaled->readRegion(tessik::RegionX({sw / 2, sh / 2}, {sw - sw / 2, sh - sh / 2}), rows.data());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4)
        return 0;
    velmar::fuzz::InputReader choices(data + size - 4, 4);
    const std::vector<std::uint8_t> file(data, data + size - 4);
    const auto reference = velmar::test::wholeStreamScan(file);
    const auto layout = velmar::test::wholeFileLayout(file);
    requireScanAgrees(file, reference, layout);
    try {
        auto view = velmar::fuzz::webpPlugin().extractor->createExtractor(
            tessik::StreamAccessFactory::fromMemory(file), "WEBP", velmar::OptionMap());
        if (reference.state == WEBP_DEMUX_PARSE_ERROR ||
            joined(childNames(*view)) != joined(reference.metadataChunks)) {
            __builtin_trap();
        }
        const std::uint64_t w = view->shape()[0], h = view->shape()[1];
        if (w * h > kMaxPixels || w == 0 || h == 0)
            return 0;
        std::vector<std::uint8_t> out(w * h * view->dataType().byteCount());
        for (int i = 0; i < 2; ++i) {
            const std::uint64_t x = choices.byte() % w, y = choices.byte() % h;  // every parity
            const tessik::RegionX region({x, y}, {w - x, h - y});                // to the far edges
            view->readRegion(region, out.data());
        }
        view->read({w - 1, h - 1}, out.data());
    } catch (const tessik::Error& error) {
        // Refusals with their fixed messages are the expected outcome for most inputs; the
        // parsing error only where the whole-file demuxer fails too.
        if (std::string(error.what()) == "Error during parsing" &&
            reference.state != WEBP_DEMUX_PARSE_ERROR) {
            __builtin_trap();
        }
    }
    try {
        velmar::fuzz::InputReader frameChoices(data + size - 4, 4);
        openWithEveryKey(file, reference, layout, frameChoices);
    } catch (const tessik::Error& error) {
        if (std::string(error.what()) == "Error during parsing" &&
            reference.state != WEBP_DEMUX_PARSE_ERROR) {
            __builtin_trap();
        }
    }
    try {
        velmar::fuzz::InputReader scaleChoices(data + size - 4, 4);
        readFancyAndScaled(file, scaleChoices);
    } catch (const tessik::Error&) {
        // refusals with their fixed messages
    }
    return 0;
}
