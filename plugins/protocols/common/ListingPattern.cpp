#include "ListingPattern.h"

#include <algorithm>

namespace velmar::protocols {

bool listingPatternSelects(std::string_view pattern, std::string_view path) {
    // Every character other than an asterisk takes one character of the path: a pattern
    // with more of them than the path is long cannot match, however long it is.
    const auto literals =
        static_cast<std::size_t>(pattern.size() - std::count(pattern.begin(), pattern.end(), '*'));
    if (literals > path.size())
        return false;

    // Greedy matching that, on a mismatch, only ever lets the latest asterisk take one more
    // character. Earlier asterisks never need to: one in an earlier path element is bound
    // by the "/" that follows it, and one in the same element would only push the text
    // after it further right, where the latest asterisk can reach as well.
    constexpr std::size_t kNone = std::string_view::npos;
    std::size_t p = 0, t = 0;
    std::size_t star = kNone, starEnd = 0;  // the latest asterisk and where its run ends
    while (p < pattern.size()) {
        if (pattern[p] == '*') {
            star = p++;
            starEnd = t;
        } else if (t < path.size() && pattern[p] == path[t]) {
            ++p;
            ++t;
        } else if (star != kNone && starEnd < path.size() && path[starEnd] != '/') {
            p = star + 1;
            t = ++starEnd;
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace velmar::protocols
