// velmar animate: still pictures as the frames of an animated WebP, with img2webp's options,
// defaults and order: frame options (-d, -lossy, -lossless, -q, -m) apply to the frames after
// them. The frames go to the writer plugin as a multi-image view, opened one at a time.
#include <fmt/format.h>
#include <iostream>

#include "ArgumentValues.h"
#include "Commands.h"
#include "Conversion.h"
#include "Failure.h"
#include "UsageError.h"
#include "input/AnimatedInput.h"
#include "input/InputImage.h"
#include "input/NamedView.h"
#include "output/Destination.h"
#include "tessik/AnimationView.h"
#include "tessik/Error.h"
#include "tessik/FrameSequence.h"
#include "tessik/MemoryStreamAccess.h"
#include "velmar/ImageLocation.h"
#include "velmar/OptionKeys.h"

namespace velmar::cli {

namespace {

// How one frame is encoded and how long it shows: img2webp's frame options and defaults.
struct FrameSettings {
    bool lossless = true;
    double quality = 75;
    std::int64_t method = 4;
    std::int64_t duration = 100;

    bool sameCoding(const FrameSettings& other) const {
        return lossless == other.lossless && quality == other.quality && method == other.method;
    }
};

struct Animation {
    std::vector<std::string> frames;
    std::vector<FrameSettings> settings;
    std::uint32_t loopCount = 0;
    std::string output;
    velmar::OptionMap options;  // the writer's
};

std::int64_t integerFrom(const std::optional<std::string>& text, const std::string& what,
                         std::int64_t least, std::int64_t most) {
    const std::int64_t value = parseInteger(*text, what);
    if (value < least || value > most) {
        throw UsageError(
            fmt::format("{} needs an integer from {} to {}, not '{}'", what, least, most, *text));
    }
    return value;
}

// The frames, each with the frame options given before it, and the writer's options: the
// settings of the first frame for all, those of a frame that differs for it alone.
Animation plan(const ParsedArguments& args) {
    Animation animation;
    // As img2webp: -mixed picks lossy or lossless for each frame; -lossy and -lossless are
    // then without effect.
    const bool mixed = args.has("-mixed");
    FrameSettings current;
    for (const auto& item : args.inOrder()) {
        if (item.name.empty()) {
            animation.frames.push_back(*item.value);
            animation.settings.push_back(current);
        } else if (item.name == "-d") {
            current.duration = integerFrom(item.value, "-d", 1, (1 << 24) - 1);
        } else if (item.name == "-lossy" || item.name == "-lossless") {
            if (!mixed)
                current.lossless = item.name == "-lossless";
        } else if (item.name == "-q") {
            current.quality = parseNumber(*item.value, "-q");
        } else if (item.name == "-m") {
            current.method = parseInteger(*item.value, "-m");
        }
    }
    if (animation.frames.empty())
        throw UsageError("animate needs at least one FRAME");
    const auto output = args.value("-o");
    if (!output)
        throw UsageError("animate needs -o OUT");
    animation.output = *output;
    if (const auto loop = args.value("-loop"))
        animation.loopCount = static_cast<std::uint32_t>(integerFrom(loop, "-loop", 0, 65535));

    velmar::OptionMap& options = animation.options;
    options.set(velmar::keys::kAnimationFrames, true);
    const FrameSettings base;
    options.set("lossless", base.lossless);
    options.set("quality", base.quality);
    options.set("method", base.method);
    if (const auto kmin = args.value("-kmin"))
        options.set("webp.kmin", parseInteger(*kmin, "-kmin"));
    if (const auto kmax = args.value("-kmax"))
        options.set("webp.kmax", parseInteger(*kmax, "-kmax"));
    if (mixed)
        options.set("webp.allow_mixed", true);
    if (args.has("-min_size"))
        options.set("webp.minimize_size", true);
    for (std::size_t i = 0; i < animation.settings.size(); ++i) {
        const FrameSettings& frame = animation.settings[i];
        if (frame.sameCoding(base))
            continue;
        const std::string prefix = fmt::format("{}{}.", velmar::keys::kAnimationFramePrefix, i);
        options.set(prefix + "lossless", frame.lossless);
        options.set(prefix + "quality", frame.quality);
        options.set(prefix + "method", frame.method);
    }
    return animation;
}

// The extractor options of a frame: every row or a failure, strips read from the top, and an
// animation told apart.
velmar::OptionMap frameOptions() {
    velmar::OptionMap options;
    options.set("webp.require_complete", true);
    options.set(velmar::keys::kReadTopDown, true);
    options.set(velmar::keys::kAnimationFrames, true);
    return options;
}

// The frames as a writer reads them: each input opened when the writer comes to it, a still
// picture of the first one's size.
// `first` gets the first frame's size once it is opened.
std::shared_ptr<tessik::AnimationView> framesOf(const velmar::PluginLoader& plugins,
                                                const Animation& animation,
                                                std::shared_ptr<tessik::VectorX> first) {
    std::vector<std::uint32_t> durations;
    for (const FrameSettings& frame : animation.settings)
        durations.push_back(static_cast<std::uint32_t>(frame.duration));
    auto sequence = std::make_shared<tessik::FrameSequence>(
        std::move(durations), animation.loopCount,
        [&plugins, frames = animation.frames, first](std::uint64_t index) {
            const InputImage input = openInputImage(plugins, frames[index], frameOptions());
            about(input.name, [&] {
                if (const auto inner = animationOf(*input.image)) {
                    throw tessik::Error(
                        fmt::format("an animation of {} frames; animate takes still pictures",
                                    inner->frameCount()));
                }
                const tessik::VectorX& shape = input.image->shape();
                if (index == 0) {
                    *first = shape;
                } else if (shape != *first) {
                    throw tessik::Error(fmt::format(
                        "{} x {} pixels, where the first frame ({}) is {} x {}: every frame has "
                        "its size",
                        shape[0], shape.size() > 1 ? shape[1] : 1, inputName(frames[0]),
                        (*first)[0], first->size() > 1 ? (*first)[1] : 1));
                }
            });
            return withNamedFailures(input.image, input.name);
        });
    return std::make_shared<tessik::AnimationView>(std::move(sequence));
}

}  // namespace

int runAnimate(const Invocation& invocation) {
    const Animation animation = plan(invocation.args);
    const std::string target = animation.output == "-" ? "standard output" : animation.output;
    const velmar::ImageLocation location =
        about(target, [&] { return velmar::ImageLocation(animation.output); });
    const std::string extension = animation.output == "-" ? "webp" : location.extension();
    const OutputWriter writer = findOutputWriter(invocation.plugins, extension, target);
    // The output is opened first: a target that cannot be written fails before the work.
    const auto destination =
        about(target, [&] { return Destination::open(invocation.plugins, animation.output); });
    const auto canvas = std::make_shared<tessik::VectorX>();
    const auto frames = framesOf(invocation.plugins, animation, canvas);
    const std::string line = about(target, [&] {
        const auto encoded = std::make_shared<tessik::MemoryStreamAccess>();
        const auto written = openWriter(writer, frames, encoded, animation.options);
        const auto notices = writeWith(*written);
        const std::vector<std::uint8_t>& file = encoded->bytes();
        destination->stream()->write(file.size(), file.data());
        destination->finish();
        reportNotices(target, notices, std::cerr);
        return fmt::format("{}: {} x {}, {} frames, {} bytes\n", target, (*canvas)[0],
                           canvas->size() > 1 ? (*canvas)[1] : 1, animation.frames.size(),
                           file.size());
    });
    if (!invocation.args.has("--quiet"))
        std::cerr << line << std::flush;
    return 0;
}

}  // namespace velmar::cli
