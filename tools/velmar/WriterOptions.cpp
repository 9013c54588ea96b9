/*
 * Turns encode's command line into the WebP writer's OptionMap. One table of cwebp-like flags
 * drives the flag list given to the argument parser, the wrapped help text and the reading of each
 * given value. writerOptions starts from cwebp's defaults, lays the raw --option KEY=VALUE pairs
 * over them, then replays the table's flags in command-line order. Each flag's result is routed by
 * its effect bits into the encoder map, the map a reset keeps, or the lossless preset applied
 * last. Values are stored in the kind kWriterKeys gives their key, and an --option key missing
 * from kWriterKeys is a UsageError.
 */
#include "WriterOptions.h"

#include <fmt/format.h>
#include <algorithm>
#include <limits>
#include <map>
#include <sstream>

#include "ArgumentValues.h"
#include "UsageError.h"

namespace velmar::cli {

namespace {

using Value = velmar::OptionMap::Value;
using Values = std::map<std::string, Value>;

// How a writer key's value is stored: Bool as bool, Integer as std::int64_t, Number as double,
// Word as the text.
enum class Kind { Bool, Integer, Number, Word };

struct WriterKey {
    const char* key;
    Kind kind;
};

// The WebP writer's options and its namespaced creation keys, sorted, each with its kind.
const WriterKey kWriterKeys[] = {
    {"alpha_compression", Kind::Bool},
    {"alpha_quality", Kind::Integer},
    {"lossless", Kind::Bool},
    {"method", Kind::Integer},
    {"quality", Kind::Number},
    {"webp.alpha_filtering", Kind::Word},
    {"webp.autofilter", Kind::Bool},
    {"webp.copy_bitstream", Kind::Bool},
    {"webp.emulate_jpeg_size", Kind::Bool},
    {"webp.exact", Kind::Bool},
    {"webp.filter_sharpness", Kind::Integer},
    {"webp.filter_strength", Kind::Integer},
    {"webp.ignore_alpha", Kind::Bool},
    {"webp.image_hint", Kind::Word},
    {"webp.lossless_preset", Kind::Integer},
    {"webp.low_memory", Kind::Bool},
    {"webp.near_lossless", Kind::Integer},
    {"webp.partition_limit", Kind::Integer},
    {"webp.pass", Kind::Integer},
    {"webp.preprocessing", Kind::Integer},
    {"webp.preset", Kind::Word},
    {"webp.qmax", Kind::Integer},
    {"webp.qmin", Kind::Integer},
    {"webp.segments", Kind::Integer},
    {"webp.sharp_yuv", Kind::Bool},
    {"webp.sns_strength", Kind::Integer},
    {"webp.strong_filter", Kind::Bool},
    {"webp.target_psnr", Kind::Number},
    {"webp.target_size", Kind::Integer},
    {"webp.threads", Kind::Bool},
};

// Linear search by exact key. asKind also calls it with the keys of the encoder table, so each of
// those keys must be listed in kWriterKeys or its flag fails as an unknown option.
Kind kindOf(const std::string& key) {
    for (const auto& known : kWriterKeys) {
        if (key == known.key)
            return known.kind;
    }
    std::string list;
    for (const auto& known : kWriterKeys)
        list += (list.empty() ? "" : ", ") + std::string(known.key);
    // The message lists every known key in table order, e.g. "unknown writer option 'foo' (known:
    // alpha_compression, alpha_quality, ...)".
    throw UsageError(fmt::format("unknown writer option '{}' (known: {})", key, list));
}

// What an encoder option takes: nothing (a flag), one integer, number or word, or two
// integers.
enum class Takes { Nothing, Integer, Number, Word, TwoIntegers };

// How an option acts beyond setting its key.
enum Effect : unsigned {
    // Bits combined with | in EncoderOption::effects and tested with & in writerOptions and apply.
    kNone = 0,
    kResets = 1,                  // the encoder options before it are reset (cwebp's -preset)
    kDisablesLosslessPreset = 2,  // --lossless-preset is then ignored (cwebp's -q, -m)
    kAppliedLast = 4,             // applied after every other option (cwebp's -z)
    kImpliesLossless = 8,         // the coding becomes lossless (cwebp's -near_lossless)
    kOutlivesReset = 16,          // not an encoder setting: a reset keeps it (cwebp's -noalpha)
};

// A max of either limit marks a range with no real top, for which rangeText says "at least MIN".
constexpr double kIntLimit = std::numeric_limits<int>::max();
constexpr double kNumberLimit = 1e9;

struct EncoderOption {
    const char* name;
    const char* cwebp;  // cwebp's spelling; empty where cwebp has none
    Takes takes;
    const char* metavar;
    // Inclusive bounds: Integer and Number values outside them are refused, TwoIntegers values are
    // clamped to them.
    double min, max;
    // The accepted words of a Word option, matched exactly.
    std::vector<const char*> words;
    const char* key;
    const char* secondKey;  // TwoIntegers: the key of the second value
    bool flagValue;         // Nothing: the value the flag sets
    unsigned effects;
    const char* help;
};

// clang-format off
const std::vector<EncoderOption>& encoderOptions() {
    // Built once on first call; encoderOption returns pointers into it, and its order is the order
    // of encoderFlags and of the help.
    static const std::vector<EncoderOption> table = {
        {"--lossless", "-lossless", Takes::Nothing, "", 0, 0, {}, "lossless", "", true, kNone,
         "lossless coding; -q and -m are then effort"},
        {"--lossy", "-lossy", Takes::Nothing, "", 0, 0, {}, "lossless", "", false, kNone,
         "lossy coding (the default; an animation's is lossless)"},
        {"--quality", "-q", Takes::Number, "Q", 0, 100, {}, "quality", "", false,
         kDisablesLosslessPreset, "0 to 100: lossy quality, lossless effort (default 75)"},
        {"--method", "-m", Takes::Integer, "M", 0, 6, {}, "method", "", false,
         kDisablesLosslessPreset, "0 (fast) to 6 (slower, better; default 4)"},
        {"--lossless-preset", "-z", Takes::Integer, "LEVEL", 0, 9, {}, "webp.lossless_preset", "",
         false, kAppliedLast,
         "lossless, with the method and effort of level 0 (fast) to 9 (smallest); not with -q "
         "or -m"},
        {"--preset", "-preset", Takes::Word, "NAME", 0, 0,
         {"default", "photo", "picture", "drawing", "icon", "text"}, "webp.preset", "", false,
         kResets,
         "tuning for a kind of picture: default, photo, picture, drawing, icon, text; resets the "
         "encoder options before it but -q"},
        {"--near-lossless", "-near_lossless", Takes::Integer, "N", 0, 100, {},
         "webp.near_lossless", "", false, kImpliesLossless,
         "lossless coding of pixels adjusted by level N (0 most, 100 off)"},
        {"--sharp-yuv", "-sharp_yuv", Takes::Nothing, "", 0, 0, {}, "webp.sharp_yuv", "", true,
         kNone, "sharper (slower) RGB to YUV conversion"},
        {"--size", "-size", Takes::Integer, "BYTES", 0, kIntLimit, {}, "webp.target_size", "",
         false, kNone, "aim at a file of this size (lossy)"},
        {"--psnr", "-psnr", Takes::Number, "DB", 0, kNumberLimit, {}, "webp.target_psnr", "",
         false, kNone, "aim at this PSNR (lossy)"},
        {"--pass", "-pass", Takes::Integer, "N", 1, 10, {}, "webp.pass", "", false, kNone,
         "passes of --size and --psnr, 1 to 10 (default 6 with them)"},
        {"--qrange", "-qrange", Takes::TwoIntegers, "MIN MAX", 0, 100, {}, "webp.qmin",
         "webp.qmax", false, kNone, "the quality range (default 0 100)"},
        {"--autofilter", "-af", Takes::Nothing, "", 0, 0, {}, "webp.autofilter", "", true, kNone,
         "adjust the filter strength to the picture"},
        {"--filter-strength", "-f", Takes::Integer, "N", 0, 100, {}, "webp.filter_strength", "",
         false, kNone, "deblocking filter strength, 0 (off) to 100 (default 60)"},
        {"--sharpness", "-sharpness", Takes::Integer, "N", 0, 7, {}, "webp.filter_sharpness", "",
         false, kNone, "filter sharpness, 0 (sharpest) to 7"},
        {"--strong", "-strong", Takes::Nothing, "", 0, 0, {}, "webp.strong_filter", "", true,
         kNone, "strong filter (the default)"},
        {"--no-strong", "-nostrong", Takes::Nothing, "", 0, 0, {}, "webp.strong_filter", "", false,
         kNone, "simple filter"},
        {"--sns", "-sns", Takes::Integer, "N", 0, 100, {}, "webp.sns_strength", "", false, kNone,
         "spatial noise shaping, 0 to 100 (default 50)"},
        {"--segments", "-segments", Takes::Integer, "N", 1, 4, {}, "webp.segments", "", false,
         kNone, "segments, 1 to 4 (default 4)"},
        {"--partition-limit", "-partition_limit", Takes::Integer, "N", 0, 100, {},
         "webp.partition_limit", "", false, kNone,
         "lower the quality of the first partition so that it fits 512k, 0 to 100"},
        {"--hint", "-hint", Takes::Word, "KIND", 0, 0, {"photo", "picture", "graph"},
         "webp.image_hint", "", false, kNone, "the kind of picture: photo, picture, graph"},
        {"--alpha-quality", "-alpha_q", Takes::Integer, "A", 0, 100, {}, "alpha_quality", "", false,
         kNone, "alpha quality, 0 to 100 (default 100)"},
        {"--alpha-method", "-alpha_method", Takes::Integer, "M", 0, 1, {}, "alpha_compression", "",
         false, kNone, "alpha compression: 0 none, 1 lossless (default)"},
        {"--no-alpha-compression", "", Takes::Nothing, "", 0, 0, {}, "alpha_compression", "",
         false, kNone, "store alpha uncompressed (as --alpha-method 0)"},
        {"--alpha-filter", "-alpha_filter", Takes::Word, "F", 0, 0, {"none", "fast", "best"},
         "webp.alpha_filtering", "", false, kNone,
         "alpha prediction filter: none, fast (default), best"},
        {"--alpha-cleanup", "-alpha_cleanup", Takes::Nothing, "", 0, 0, {}, "webp.exact", "",
         false, kNone, "let the encoder change the colour of transparent pixels (the default)"},
        {"--exact", "-exact", Takes::Nothing, "", 0, 0, {}, "webp.exact", "", true, kNone,
         "keep the colour of fully transparent pixels"},
        {"--no-alpha", "-noalpha", Takes::Nothing, "", 0, 0, {}, "webp.ignore_alpha", "", true,
         kOutlivesReset, "leave alpha out: the picture is written opaque"},
        {"--pre", "-pre", Takes::Integer, "N", 0, 7, {}, "webp.preprocessing", "", false, kNone,
         "preprocessing: 1 segment smoothing, 2 dithering (bits)"},
        {"--jpeg-like", "-jpeg_like", Takes::Nothing, "", 0, 0, {}, "webp.emulate_jpeg_size", "",
         true, kNone, "roughly the size of a JPEG file of this quality"},
        {"--low-memory", "-low_memory", Takes::Nothing, "", 0, 0, {}, "webp.low_memory", "", true,
         kNone, "less memory, more time (lossy)"},
        {"--threads", "-mt", Takes::Nothing, "", 0, 0, {}, "webp.threads", "", true, kNone,
         "encode with more threads"},
    };
    return table;
}
// clang-format on

const EncoderOption* encoderOption(const std::string& name) {
    // Matches the long name only, so given.name has to carry the long spelling for a flag to
    // count; anything else gives nullptr and writerOptions skips it.
    for (const auto& option : encoderOptions()) {
        if (name == option.name)
            return &option;
    }
    return nullptr;
}

// `value` as a value of `key`'s kind.
Value asKind(const std::string& key, double value) {
    // The key's kind, not the option's Takes, decides storage: a value of 1 for alpha_compression
    // becomes true, 4.0 for method becomes 4.
    switch (kindOf(key)) {
        case Kind::Bool:
            return value != 0;
        case Kind::Integer:
            // Truncates toward zero; values reaching here from integerIn are already whole.
            return static_cast<std::int64_t>(value);
        default:
            return value;
    }
}

// The value of --option KEY=VALUE, read as its key's kind.
Value parsedAsKind(const std::string& key, const std::string& text) {
    const std::string what = "--option " + key;
    switch (kindOf(key)) {
        case Kind::Bool:
            return parseBool(text, what);
        case Kind::Integer:
            return parseInteger(text, what);
        case Kind::Number:
            return parseNumber(text, what);
        case Kind::Word:
            // A Word key takes any text here; only the table's Word flags check it against a list.
            return text;
    }
    // Reached only if the switch matched no enumerator; the text is then kept as a word.
    return text;
}

std::string rangeText(const EncoderOption& option) {
    // --size and --psnr, whose max is one of the limits, read "at least"; --quality reads "from 0
    // to 100".
    return option.max == kIntLimit || option.max == kNumberLimit
               ? fmt::format("at least {}", option.min)
               : fmt::format("from {} to {}", option.min, option.max);
}

std::int64_t integerIn(const EncoderOption& option, const std::string& spelling,
                       const std::string& text) {
    // parseInteger refuses text that is not an integer; the range check then compares with the
    // double bounds, so "--method 7" fails as needing an integer from 0 to 6.
    const std::int64_t value = parseInteger(text, spelling);
    if (value < option.min || value > option.max) {
        throw UsageError(
            fmt::format("{} needs an integer {}, not '{}'", spelling, rangeText(option), text));
    }
    return value;
}

// Sets the key (or keys) of `option` given by `spelling` with `text` into `values`.
void apply(const EncoderOption& option, const GivenOption& given, Values& values) {
    const std::string& spelling = given.spelling;
    // A flag has no value, so its text is empty and unused.
    const std::string text = given.value.value_or("");
    switch (option.takes) {
        case Takes::Nothing:
            // A flag stores its flagValue in its key's kind: --no-alpha-compression and
            // --alpha-cleanup store false, --exact stores true.
            values[option.key] = asKind(option.key, option.flagValue ? 1 : 0);
            break;
        case Takes::Integer:
            // Goes through double so asKind can store it by key: --alpha-method 1 sets the bool
            // alpha_compression to true.
            values[option.key] =
                asKind(option.key, static_cast<double>(integerIn(option, spelling, text)));
            break;
        case Takes::Number: {
            // A value outside [min, max] is refused, e.g. --quality 120.
            const double value = parseNumber(text, spelling);
            if (value < option.min || value > option.max) {
                throw UsageError(fmt::format("{} needs a number {}, not '{}'", spelling,
                                             rangeText(option), text));
            }
            values[option.key] = asKind(option.key, value);
            break;
        }
        case Takes::Word: {
            // Exact, case-sensitive comparison: "--hint Photo" is refused with the list of words.
            if (std::find_if(option.words.begin(), option.words.end(), [&](const char* word) {
                    return text == word;
                }) == option.words.end()) {
                std::string list;
                for (const char* word : option.words)
                    list += (list.empty() ? "" : ", ") + std::string(word);
                throw UsageError(fmt::format("{} needs one of {}, not '{}'", spelling, list, text));
            }
            // Stored as given, without going through kindOf.
            values[option.key] = text;
            break;
        }
        case Takes::TwoIntegers: {
            // "MIN MAX" as given apart, or "MIN,MAX" after "="; each kept within the range, as
            // cwebp keeps them.
            std::string both = text;
            // Commas become spaces, so "0,80" and "0 80" read alike.
            std::replace(both.begin(), both.end(), ',', ' ');
            std::istringstream words(both);
            std::string first, second, more;
            // Exactly two words: "50" or "0 50 80" is refused.
            if (!(words >> first >> second) || (words >> more)) {
                throw UsageError(fmt::format("{} needs two integers, MIN MAX, not '{}'", spelling,
                                             given.value.value_or("")));
            }
            // Clamped, not refused: "-5 120" becomes 0 and 100; low above high fails only after
            // clamping, as with "80 20".
            const std::int64_t low = std::max<std::int64_t>(parseInteger(first, spelling),
                                                            static_cast<std::int64_t>(option.min));
            const std::int64_t high = std::min<std::int64_t>(parseInteger(second, spelling),
                                                             static_cast<std::int64_t>(option.max));
            if (low > high) {
                throw UsageError(fmt::format("{} needs MIN at most MAX, not '{}'", spelling,
                                             given.value.value_or("")));
            }
            // Stored as std::int64_t directly, without kindOf.
            values[option.key] = low;
            values[option.secondKey] = high;
            break;
        }
    }
    // Set after the option's own key, into the same map, so a later --lossy still turns lossless
    // off.
    if ((option.effects & kImpliesLossless) != 0)
        values["lossless"] = true;
}

void setAll(velmar::OptionMap& options, const Values& values) {
    // std::visit calls options.set with the value's own alternative: bool, std::int64_t, double or
    // string.
    for (const auto& [key, value] : values)
        std::visit([&, &key = key](const auto& v) { options.set(key, v); }, value);
}

// True only for an integer or number above zero; a missing key, a bool or a word counts as not
// set.
bool isPositive(const Values& values, const char* key) {
    const auto found = values.find(key);
    if (found == values.end())
        return false;
    if (const auto* integer = std::get_if<std::int64_t>(&found->second))
        return *integer > 0;
    if (const auto* number = std::get_if<double>(&found->second))
        return *number > 0;
    return false;
}

}  // namespace

std::vector<FlagSpec> encoderFlags() {
    std::vector<FlagSpec> flags;
    // One FlagSpec per table row: it takes a value unless Takes::Nothing, carries cwebp's
    // spelling, and its last field is true only for TwoIntegers.
    for (const auto& option : encoderOptions()) {
        flags.push_back({option.name,
                         option.takes != Takes::Nothing,
                         option.cwebp,
                         {},
                         option.takes == Takes::TwoIntegers});
    }
    return flags;
}

std::string encoderOptionsHelp() {
    // Help text starts at column 28 and wraps before column 88.
    constexpr std::size_t kColumn = 28;
    constexpr std::size_t kWidth = 88;
    std::string help;
    for (const auto& option : encoderOptions()) {
        // A one-letter spelling of cwebp's comes first ("-q, --quality Q"), a longer one after
        // the help.
        const std::string cwebp = option.cwebp;
        std::string spelling = "  ";
        // Only two-character spellings such as "-q" or "-z" lead the line; longer ones like "-af"
        // go after the help as "(also -af)".
        if (cwebp.size() == 2)
            spelling += cwebp + ", ";
        spelling += option.name;
        if (*option.metavar != '\0')
            spelling += std::string(" ") + option.metavar;
        std::string line = spelling;
        // A spelling that would leave fewer than two spaces before column 28 puts the help on the
        // next line: "  -z, --lossless-preset LEVEL" is 29 characters and wraps.
        if (line.size() + 2 > kColumn)
            line += "\n" + std::string(kColumn, ' ');
        else
            line += std::string(kColumn - line.size(), ' ');
        // The help, wrapped at kWidth; cwebp's longer spelling is one word.
        std::vector<std::string> words;
        std::istringstream text(option.help);
        for (std::string word; text >> word;)
            words.push_back(word);
        if (cwebp.size() > 2)
            words.push_back("(also " + cwebp + ")");
        std::size_t column = kColumn;
        bool first = true;
        for (const auto& word : words) {
            // Wraps before a word that would pass kWidth; the first word of a line is always
            // placed, however long.
            if (!first && column + 1 + word.size() > kWidth) {
                line += "\n" + std::string(kColumn, ' ');
                column = kColumn;
                first = true;
            }
            line += (first ? "" : " ") + word;
            column += (first ? 0 : 1) + word.size();
            first = false;
        }
        help += line + "\n";
    }
    return help;
}

velmar::OptionMap writerOptions(const ParsedArguments& args) {
    // cwebp's defaults, the --option keys over them.
    Values values = {{"lossless", false}, {"quality", 75.0}, {"method", std::int64_t{4}}};
    // --option pairs overwrite the cwebp defaults above, the encoder flags below overwrite both,
    // and a later pair for the same key replaces an earlier one.
    for (const auto& pair : args.values("--option")) {
        const auto equals = pair.find('=');
        // A pair needs "=" and a nonempty key: "quality" and "=5" are refused, while
        // "webp.preset=" gives an empty word.
        if (equals == std::string::npos || equals == 0)
            throw UsageError(fmt::format("--option needs KEY=VALUE, not '{}'", pair));
        const std::string key = pair.substr(0, equals);
        values[key] = parsedAsKind(key, pair.substr(equals + 1));
    }
    // The encoder options, in order; a reset drops those before it but the quality and what
    // outlives a reset.
    Values encoder, kept;
    // The last --lossless-preset given; written after the other maps so it overrides an --option
    // value of the same key.
    std::optional<std::int64_t> losslessPreset;
    bool losslessPresetDisabled = false;
    for (const auto& given : args.options()) {
        const EncoderOption* option = encoderOption(given.name);
        if (!option)
            continue;
        // A reset clears only `encoder`: the quality set by an earlier flag survives, and the
        // --option pairs and the `kept` map are untouched.
        if ((option->effects & kResets) != 0) {
            Values reset;
            if (const auto quality = encoder.find("quality"); quality != encoder.end())
                reset.insert(*quality);
            encoder = std::move(reset);
        }
        // Set wherever --quality or --method appears, before or after the preset flag.
        if ((option->effects & kDisablesLosslessPreset) != 0)
            losslessPresetDisabled = true;
        Values set;
        // Applied into a fresh map so its keys, including an implied "lossless", can be routed by
        // the effects below.
        apply(*option, given, set);
        // The preset's key is an Integer key, so apply stored a std::int64_t; a later
        // --lossless-preset replaces an earlier one.
        if ((option->effects & kAppliedLast) != 0)
            losslessPreset = std::get<std::int64_t>(set.at(option->key));
        else if ((option->effects & kOutlivesReset) != 0)
            kept.insert(set.begin(), set.end());
        else
            for (auto& [key, value] : set)
                encoder[key] = value;
    }
    // `kept` first, then `encoder`, so a flag beats an --option pair of the same key: "--option
    // quality=50 --quality 90" ends with 90.
    for (const Values* over : {&kept, &encoder}) {
        for (const auto& [key, value] : *over)
            values[key] = value;
    }
    // When disabled, an --option webp.lossless_preset value is left in place.
    if (losslessPreset && !losslessPresetDisabled)
        values["webp.lossless_preset"] = *losslessPreset;
    // A target size or PSNR takes more than one pass, as cwebp makes it.
    if (isPositive(values, "webp.target_size") || isPositive(values, "webp.target_psnr")) {
        // E.g. --size 50000 with no --pass, or with --pass 1, sets six passes; --pass 3 is kept.
        const auto pass = values.find("webp.pass");
        if (pass == values.end() || pass->second == Value(std::int64_t{1}))
            values["webp.pass"] = std::int64_t{6};
    }
    velmar::OptionMap options;
    // The defaults guarantee that lossless, quality and method are always set.
    setAll(options, values);
    return options;
}

bool asksForCoding(const ParsedArguments& args) {
    // True for any table flag or --option; other arguments do not count.
    return std::any_of(args.options().begin(), args.options().end(), [](const GivenOption& given) {
        return given.name == "--option" || encoderOption(given.name) != nullptr;
    });
}

}  // namespace velmar::cli
