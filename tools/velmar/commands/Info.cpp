// velmar info: what an image is, in text or JSON.
#include <fmt/format.h>

#include "Commands.h"
#include "Failure.h"
#include "ImageInput.h"
#include "UsageError.h"
#include "output/StandardOutput.h"

namespace velmar::cli {

namespace {

std::string jsonString(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            out += fmt::format("\\u{:04x}", c);
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

const char* interpretationName(tessik::ImageInterpretation interpretation) {
    switch (interpretation) {
        case tessik::ImageInterpretation::GRAYSCALE:
            return "GRAYSCALE";
        case tessik::ImageInterpretation::RGB:
            return "RGB";
        case tessik::ImageInterpretation::YUV:
            return "YUV";
        case tessik::ImageInterpretation::UNKNOWN:
            break;
    }
    return "UNKNOWN";
}

const char* originKindName(std::int32_t kind) {
    static constexpr const char* kNames[] = {"stream",    "memory",  "file", "network",
                                             "generated", "derived", "mixed"};
    return kind >= 0 && kind < 7 ? kNames[kind] : "unknown";
}

std::string describe(const tessik::ImageView& image, bool json) {
    const auto& info = image.properties()->imageInfo();
    std::vector<std::string> children;
    if (image.metadata()) {
        for (const auto& child : image.metadata()->children())
            children.push_back(child->name());
    }
    const auto origin = image.viewOrigin();
    const std::uint64_t width = image.shape().size() > 0 ? image.shape()[0] : 0;
    const std::uint64_t height = image.shape().size() > 1 ? image.shape()[1] : 1;
    if (json) {
        std::string metadata;
        for (const auto& child : children)
            metadata += (metadata.empty() ? "" : ",") + jsonString(child);
        return fmt::format(
            "{{\"width\":{},\"height\":{},\"dataType\":{},\"channels\":{},\"hasAlpha\":{},"
            "\"interpretation\":{},\"metadata\":[{}],\"origin\":{}}}\n",
            width, height, jsonString(image.dataType().toString()), image.dataType().elementCount(),
            info.hasAlpha() ? "true" : "false",
            jsonString(interpretationName(info.interpretation())), metadata,
            origin ? fmt::format("{{\"kind\":{},\"description\":{}}}", origin->kind(),
                                 jsonString(origin->description()))
                   : "null");
    }
    std::string metadata;
    for (const auto& child : children)
        metadata += (metadata.empty() ? "" : ", ") + child;
    std::string text = fmt::format(
        "width:          {}\nheight:         {}\ndata type:      {}\nchannels:       {}\n"
        "alpha:          {}\ninterpretation: {}\nmetadata:       {}\n",
        width, height, image.dataType().toString(), image.dataType().elementCount(),
        info.hasAlpha() ? "yes" : "no", interpretationName(info.interpretation()),
        children.empty() ? "(none)" : metadata);
    if (origin) {
        text += fmt::format("origin:         {} (kind {}, {})\n", origin->description(),
                            origin->kind(), originKindName(origin->kind()));
    }
    return text;
}

}  // namespace

int runInfo(const Invocation& invocation) {
    const auto& args = invocation.args;
    if (args.positional().size() != 1)
        throw UsageError("info needs one IMAGE");
    const std::string& name = args.positional()[0];
    const auto image = openInputImage(invocation.plugins, name);
    printOut(about(name, [&] { return describe(*image, args.has("--json")); }));
    return 0;
}

}  // namespace velmar::cli
