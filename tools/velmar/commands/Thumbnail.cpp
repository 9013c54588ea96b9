// velmar thumbnail: an image scaled as it is decoded so that its longer side is N pixels,
// written by the writer plugin of OUT's extension.
#include <fmt/format.h>

#include "ArgumentValues.h"
#include "Commands.h"
#include "Decoding.h"
#include "UsageError.h"

namespace velmar::cli {

int runThumbnail(const Invocation& invocation) {
    const ParsedArguments& args = invocation.args;
    const auto& positional = args.positional();
    const auto named = args.value("-o");
    if (positional.size() != (named ? 1u : 2u))
        throw UsageError("thumbnail needs IMAGE and OUT (or IMAGE -o OUT)");
    DecodeRequest r;
    r.input = positional[0];
    r.output = named ? *named : positional[1];
    r.extension = writerExtensionFor(invocation.plugins, r.output, args.value("--to"));
    const auto size = args.value("--size");
    if (!size)
        throw UsageError("thumbnail needs --size N, the longer side in pixels");
    const std::int64_t side = parseInteger(*size, "--size");
    if (side < 1 || static_cast<std::uint64_t>(side) > kMaxScaledSide) {
        throw UsageError(
            fmt::format("--size needs a side of 1 to {} pixels, not '{}'", kMaxScaledSide, *size));
    }
    r.scaled = ScaledSize{0, 0, static_cast<std::uint64_t>(side)};
    if (const auto text = args.value("--region"))
        r.region = parseRegion(*text);
    r.strip = args.has("--strip");
    r.threads = args.has("--threads");
    return decodeImage(invocation.plugins, r);
}

}  // namespace velmar::cli
