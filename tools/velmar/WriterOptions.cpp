#include "WriterOptions.h"

#include <fmt/format.h>

#include "ArgumentValues.h"
#include "UsageError.h"

namespace velmar::cli {

namespace {

enum class Kind { Bool, Integer, Number };

struct WriterOption {
    const char* key;
    Kind kind;
};

// The WebP writer's options, in the order of the help, then its namespaced creation keys.
constexpr WriterOption kWriterOptions[] = {
    {"alpha_compression", Kind::Bool}, {"alpha_quality", Kind::Integer}, {"lossless", Kind::Bool},
    {"method", Kind::Integer},         {"quality", Kind::Number},        {"webp.exact", Kind::Bool},
    {"webp.threads", Kind::Bool},
};

void setTyped(velmar::OptionMap& options, const std::string& key, const std::string& value) {
    for (const auto& option : kWriterOptions) {
        if (key != option.key)
            continue;
        const std::string what = "--option " + key;
        switch (option.kind) {
            case Kind::Bool:
                options.set(key, parseBool(value, what));
                return;
            case Kind::Integer:
                options.set(key, parseInteger(value, what));
                return;
            case Kind::Number:
                options.set(key, parseNumber(value, what));
                return;
        }
    }
    std::string known;
    for (const auto& option : kWriterOptions)
        known += (known.empty() ? "" : ", ") + std::string(option.key);
    throw UsageError(fmt::format("unknown writer option '{}' (known: {})", key, known));
}

}  // namespace

velmar::OptionMap writerOptions(const ParsedArguments& args) {
    velmar::OptionMap options;
    for (const auto& pair : args.values("--option")) {
        const auto equals = pair.find('=');
        if (equals == std::string::npos || equals == 0)
            throw UsageError(fmt::format("--option needs KEY=VALUE, not '{}'", pair));
        setTyped(options, pair.substr(0, equals), pair.substr(equals + 1));
    }
    if (args.has("--lossy"))
        options.set("lossless", false);
    if (const auto quality = args.value("--quality"))
        options.set("quality", parseNumber(*quality, "--quality"));
    if (const auto method = args.value("--method"))
        options.set("method", parseInteger(*method, "--method"));
    if (const auto alpha = args.value("--alpha-quality"))
        options.set("alpha_quality", parseInteger(*alpha, "--alpha-quality"));
    if (args.has("--no-alpha-compression"))
        options.set("alpha_compression", false);
    if (args.has("--exact"))
        options.set("webp.exact", true);
    if (args.has("--threads"))
        options.set("webp.threads", true);
    return options;
}

}  // namespace velmar::cli
