// velmar decode: an image, a region of it, a frame or every frame of an animation, or the
// image scaled as it is decoded, written by the writer plugin of OUT's extension: a picture
// file, an upload or a picture on standard output.
#include <fmt/format.h>

#include "ArgumentValues.h"
#include "Commands.h"
#include "Decoding.h"
#include "FramePattern.h"
#include "UsageError.h"

namespace velmar::cli {

namespace {

DecodeRequest request(const velmar::PluginLoader& plugins, const ParsedArguments& args) {
    DecodeRequest r;
    const auto& positional = args.positional();
    const auto named = args.value("-o");
    if (positional.size() != (named ? 1u : 2u))
        throw UsageError("decode needs IMAGE and OUT (or IMAGE -o OUT)");
    r.input = positional[0];
    r.output = named ? *named : positional[1];
    r.everyFrame = args.has("--frames");
    if (r.everyFrame) {
        if (r.output == "-")
            throw UsageError("--frames writes files: OUT must be a name with %d, not -");
        // Checked now, and the writer chosen by the name of the first frame.
        r.extension =
            writerExtensionFor(plugins, FramePattern(r.output).name(1), args.value("--to"));
    } else {
        r.extension = writerExtensionFor(plugins, r.output, args.value("--to"));
    }
    if (const auto text = args.value("--region"))
        r.region = parseRegion(*text);
    if (const auto text = args.value("--frame")) {
        const std::int64_t frame = parseInteger(*text, "--frame");
        if (frame < 1)
            throw UsageError(fmt::format("--frame counts from 1, not '{}'", *text));
        r.frame = static_cast<std::uint64_t>(frame);
    }
    if (r.frame && r.everyFrame)
        throw UsageError("--frame and --frames go apart: one frame, or every frame");
    if (const auto text = args.value("--resize")) {
        r.scaled = parseScaledSize(*text, "--resize");
        if (r.frame || r.everyFrame)
            throw UsageError("--resize scales still images: it takes no --frame or --frames");
    }
    r.fancy = !args.has("--nofancy");
    r.strip = args.has("--strip");
    r.threads = args.has("--threads");
    return r;
}

}  // namespace

int runDecode(const Invocation& invocation) {
    return decodeImage(invocation.plugins, request(invocation.plugins, invocation.args));
}

}  // namespace velmar::cli
