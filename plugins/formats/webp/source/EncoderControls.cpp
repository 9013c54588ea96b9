/*
 * Turns the writer's "webp." creation keys in an option map into fields of a libwebp WebPConfig. A
 * constant table pairs each key with its kind, its range or word list, and a setter.
 * applyEncoderControls walks that table, has valueOf read and check each present key as a double,
 * and passes it to the setter. It then checks qmin against qmax and applies the lossless preset
 * last, so the preset overrides what the table set. presetOf reads the preset key on its own.
 */
#include "EncoderControls.h"

#include <fmt/format.h>
#include <array>
#include <cstdint>
#include <limits>
#include <string>

#include "tessik/Error.h"

namespace velmar::webp {

namespace {

// The kind picks the OptionMap getter valueOf uses and whether a range check applies.
enum class Kind { Bool, Integer, Number, Word };

// Words of a key that takes one of a list, in the order of the values they stand for.
using Words = std::array<const char*, 6>;

// A word's index becomes the enum value by a plain cast, so reordering these words changes which
// preset each one selects.
constexpr Words kPresetWords = {"default", "picture", "photo", "drawing", "icon", "text"};
// Shorter lists leave the remaining array slots null; listed and wordIndex skip those slots.
constexpr Words kHintWords = {"default", "picture", "photo", "graph"};
constexpr Words kAlphaFilterWords = {"none", "fast", "best"};

// A max of kNoLimit marks a key with only a lower bound; valueOf compares against it to word its
// error as "at least".
constexpr double kNoLimit = std::numeric_limits<double>::max();
// Capping integers at int's maximum keeps the setters' static_cast<int> within range.
constexpr double kIntLimit = std::numeric_limits<int>::max();

// One key: its kind, the range of an integer or number (a word key: its words), and the
// field of WebPConfig it sets, given the value as a number (a bool as 0 or 1, a word as its
// index).
struct EncoderControl {
    const char* key;
    Kind kind;
    double min;
    double max;
    // Set only for Kind::Word; valueOf dereferences it only in that case.
    const Words* words;
    // Captureless lambdas convert to plain function pointers, which lets the table stay constexpr.
    void (*apply)(WebPConfig&, double);
};

// Each entry writes a different WebPConfig field, so the order of entries does not change the
// result.
constexpr EncoderControl kControls[] = {
    {"webp.near_lossless", Kind::Integer, 0, 100, nullptr,
     [](WebPConfig& c, double v) { c.near_lossless = static_cast<int>(v); }},
    {"webp.sharp_yuv", Kind::Bool, 0, 1, nullptr,
     [](WebPConfig& c, double v) { c.use_sharp_yuv = static_cast<int>(v); }},
    {"webp.target_size", Kind::Integer, 0, kIntLimit, nullptr,
     [](WebPConfig& c, double v) { c.target_size = static_cast<int>(v); }},
    {"webp.target_psnr", Kind::Number, 0, kNoLimit, nullptr,
     [](WebPConfig& c, double v) { c.target_PSNR = static_cast<float>(v); }},
    {"webp.pass", Kind::Integer, 1, 10, nullptr,
     [](WebPConfig& c, double v) { c.pass = static_cast<int>(v); }},
    {"webp.qmin", Kind::Integer, 0, 100, nullptr,
     [](WebPConfig& c, double v) { c.qmin = static_cast<int>(v); }},
    {"webp.qmax", Kind::Integer, 0, 100, nullptr,
     [](WebPConfig& c, double v) { c.qmax = static_cast<int>(v); }},
    {"webp.autofilter", Kind::Bool, 0, 1, nullptr,
     [](WebPConfig& c, double v) { c.autofilter = static_cast<int>(v); }},
    {"webp.filter_strength", Kind::Integer, 0, 100, nullptr,
     [](WebPConfig& c, double v) { c.filter_strength = static_cast<int>(v); }},
    {"webp.filter_sharpness", Kind::Integer, 0, 7, nullptr,
     [](WebPConfig& c, double v) { c.filter_sharpness = static_cast<int>(v); }},
    {"webp.strong_filter", Kind::Bool, 0, 1, nullptr,
     [](WebPConfig& c, double v) { c.filter_type = static_cast<int>(v); }},
    {"webp.sns_strength", Kind::Integer, 0, 100, nullptr,
     [](WebPConfig& c, double v) { c.sns_strength = static_cast<int>(v); }},
    {"webp.segments", Kind::Integer, 1, 4, nullptr,
     [](WebPConfig& c, double v) { c.segments = static_cast<int>(v); }},
    {"webp.partition_limit", Kind::Integer, 0, 100, nullptr,
     [](WebPConfig& c, double v) { c.partition_limit = static_cast<int>(v); }},
    {"webp.image_hint", Kind::Word, 0, 0, &kHintWords,
     [](WebPConfig& c, double v) { c.image_hint = static_cast<WebPImageHint>(v); }},
    {"webp.alpha_filtering", Kind::Word, 0, 0, &kAlphaFilterWords,
     [](WebPConfig& c, double v) { c.alpha_filtering = static_cast<int>(v); }},
    {"webp.preprocessing", Kind::Integer, 0, 7, nullptr,
     [](WebPConfig& c, double v) { c.preprocessing = static_cast<int>(v); }},
    {"webp.emulate_jpeg_size", Kind::Bool, 0, 1, nullptr,
     [](WebPConfig& c, double v) { c.emulate_jpeg_size = static_cast<int>(v); }},
    {"webp.low_memory", Kind::Bool, 0, 1, nullptr,
     [](WebPConfig& c, double v) { c.low_memory = static_cast<int>(v); }},
    // Keeps the colour of fully transparent pixels, which the encoder may otherwise change
    // for a smaller file.
    {"webp.exact", Kind::Bool, 0, 1, nullptr,
     [](WebPConfig& c, double v) { c.exact = static_cast<int>(v); }},
    // Lets libwebp encode with more threads.
    {"webp.threads", Kind::Bool, 0, 1, nullptr,
     [](WebPConfig& c, double v) { c.thread_level = static_cast<int>(v); }},
};

// Kept out of the table because WebPConfigLosslessPreset sets several fields at once and has to
// run after the table's keys.
constexpr const char* kLosslessPresetKey = "webp.lossless_preset";
constexpr const char* kPresetKey = "webp.preset";

// Joins the non-null words with ", ", so kAlphaFilterWords gives "none, fast, best". Used only in
// error messages.
std::string listed(const Words& words) {
    std::string text;
    for (const char* word : words) {
        if (word != nullptr)
            text += (text.empty() ? "" : ", ") + std::string(word);
    }
    return text;
}

// The index of the word `options` holds under `key` in `words`.
int wordIndex(const velmar::OptionMap& options, const char* key, const Words& words) {
    const std::string value = options.getString(key);
    // The match is exact and case-sensitive, so "Photo" does not select "photo".
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (words[i] != nullptr && value == words[i])
            return static_cast<int>(i);
    }
    // Reached when no word matches. For example, webp.alpha_filtering = "slow" gives
    // "webp.alpha_filtering should be one of none, fast, best, not 'slow'".
    throw tessik::Error(fmt::format("{} should be one of {}, not '{}'", key, listed(words), value));
}

// The value of `control` in `options`, read as its kind and checked against its range; the
// tests are written so that NaN fails them too.
double valueOf(const EncoderControl& control, const velmar::OptionMap& options) {
    switch (control.kind) {
        case Kind::Bool:
            // A bool passes as 1 or 0 without any range check.
            return options.getBool(control.key) ? 1 : 0;
        case Kind::Word:
            return wordIndex(options, control.key, *control.words);
        case Kind::Integer:
        case Kind::Number: {
            const double value = control.kind == Kind::Integer
                                     ? static_cast<double>(options.getInt(control.key))
                                     : options.getFloat(control.key);
            // Every comparison with NaN is false, so the negated test throws. For example,
            // webp.qmin = 150 fails 150 <= 100 and gives "webp.qmin should be between 0 and 100".
            if (!(value >= control.min && value <= control.max)) {
                throw tessik::Error(
                    control.max == kNoLimit
                        ? fmt::format("{} should be at least {}", control.key, control.min)
                        : fmt::format("{} should be between {} and {}", control.key, control.min,
                                      control.max));
            }
            return value;
        }
    }
    // Reached only if kind holds a value outside the enum.
    return 0;
}

}  // namespace

WebPPreset presetOf(const velmar::OptionMap& options) {
    // Without the key, nothing is read and the default preset is returned.
    if (!options.has(kPresetKey))
        return WEBP_PRESET_DEFAULT;
    // For example, "drawing" is index 3 in kPresetWords and is cast to the fourth WebPPreset
    // value.
    return static_cast<WebPPreset>(wordIndex(options, kPresetKey, kPresetWords));
}

void applyEncoderControls(WebPConfig& config, const velmar::OptionMap& options) {
    // A key that is absent leaves its field as the caller set it.
    for (const auto& control : kControls) {
        if (options.has(control.key))
            control.apply(config, valueOf(control, options));
    }
    // Checked after every key is applied, so a qmin set alone is compared against whatever qmax
    // the config already holds.
    if (config.qmin > config.qmax) {
        throw tessik::Error(fmt::format("webp.qmin ({}) should not be above webp.qmax ({})",
                                        config.qmin, config.qmax));
    }
    if (options.has(kLosslessPresetKey)) {
        const std::int64_t level = options.getInt(kLosslessPresetKey);
        // The range is tested on the 64-bit value before the cast, so an out-of-range number
        // cannot wrap into 0 to 9. A refusal by libwebp gets the same message.
        if (level < 0 || level > 9 || !WebPConfigLosslessPreset(&config, static_cast<int>(level)))
            throw tessik::Error(fmt::format("{} should be between 0 and 9", kLosslessPresetKey));
    }
}

}  // namespace velmar::webp
