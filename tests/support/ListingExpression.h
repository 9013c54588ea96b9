#pragma once

#include <regex>
#include <string>

namespace velmar::test {

// The regular expression a listing pattern stands for, which the file-system plugin's
// matcher is checked against: the pattern with . ^ $ + ( ) [ ] { } | ? and \ escaped, each
// run of asterisks made "[^/]*", then a remainder that accepts anything. With
// `dotRemainder` the remainder is "(.*)", whose ECMAScript "." stops at line breaks;
// otherwise "([\s\S]*)", which takes every character.
inline std::string listingExpressionText(const std::string& pattern, bool dotRemainder = false) {
    static const std::regex escaping("[\\.\\^\\$\\+\\(\\)\\[\\]\\{\\}\\|\\?\\\\]");
    static const std::regex asterisks("\\*+");
    const std::string escaped = std::regex_replace(pattern, escaping, "\\$&");
    return std::regex_replace(escaped, asterisks, "[^/]*") +
           (dotRemainder ? "(.*)" : "([\\s\\S]*)");
}

// The same, compiled (case-sensitive; the polynomial engine, so that matching many
// asterisks against long names stays fast). Its compiler recurses once per character:
// keep the pattern short.
inline std::regex listingExpression(const std::string& pattern, bool dotRemainder = false) {
    return std::regex(listingExpressionText(pattern, dotRemainder),
                      std::regex::ECMAScript | std::regex_constants::__polynomial);
}

}  // namespace velmar::test
