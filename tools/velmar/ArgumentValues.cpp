/*
 * Reads option values strictly and throws a UsageError that names the option and quotes the text
 * exactly as given. Integers, numbers and region parts must be consumed whole by std::from_chars,
 * after at most one leading "+" is dropped. Booleans are compared as lowercased words, and a
 * region is split at commas and checked for count, trailing comma and zero size.
 */
#include "ArgumentValues.h"

#include <fmt/format.h>
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <sstream>
#include <vector>

#include "UsageError.h"

namespace velmar::cli {

namespace {

std::string lower(std::string text) {
    // The cast to unsigned char keeps std::tolower defined for bytes above 127.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

template <typename T>
bool parseWhole(const std::string& text, T& value) {
    const char* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, value);
    return error == std::errc() && at == end;
}

// The text without one leading "+", which from_chars does not take; "+-1" stays invalid.
std::string withoutPlus(const std::string& text) {
    // "+50" becomes "50". "+", "++1" and "+-1" are left as they are and then fail in from_chars.
    if (text.size() > 1 && text[0] == '+' && text[1] != '-' && text[1] != '+')
        return text.substr(1);
    return text;
}

}  // namespace

std::int64_t parseInteger(const std::string& text, const std::string& what) {
    std::int64_t value = 0;
    if (!parseWhole(withoutPlus(text), value))
        throw UsageError(fmt::format("{} needs an integer, not '{}'", what, text));
    return value;
}

double parseNumber(const std::string& text, const std::string& what) {
    double value = 0;
    // from_chars also reads "inf" and "nan", which isfinite refuses; an overflowing "1e999"
    // already fails in parseWhole.
    if (!parseWhole(withoutPlus(text), value) || !std::isfinite(value))
        throw UsageError(fmt::format("{} needs a number, not '{}'", what, text));
    return value;
}

bool parseBool(const std::string& text, const std::string& what) {
    const std::string word = lower(text);
    if (word == "true" || word == "yes" || word == "on" || word == "1")
        return true;
    if (word == "false" || word == "no" || word == "off" || word == "0")
        return false;
    throw UsageError(fmt::format("{} needs true or false, not '{}'", what, text));
}

tessik::RegionX parseRegion(const std::string& text) {
    const auto wrong = [&] {
        return UsageError(fmt::format(
            "--region needs X,Y,W,H: four non-negative integers, W and H at least 1, not '{}'",
            text));
    };
    std::vector<std::uint64_t> values;
    std::stringstream in(text);
    std::string part;
    // Each part must begin with a digit, which refuses signs and empty parts such as the middle
    // one in "1,,2,3". std::getline drops a final empty part, so a trailing comma is caught after
    // the loop.
    while (std::getline(in, part, ',')) {
        std::uint64_t value = 0;
        if (part.empty() || !std::isdigit(static_cast<unsigned char>(part[0])) ||
            !parseWhole(part, value)) {
            throw wrong();
        }
        values.push_back(value);
    }
    // The count is tested first, so text.back() never runs on an empty text, which yields zero
    // parts.
    if (values.size() != 4 || text.back() == ',' || values[2] == 0 || values[3] == 0)
        throw wrong();
    return tessik::RegionX({values[0], values[1]}, {values[2], values[3]});
}

}  // namespace velmar::cli
