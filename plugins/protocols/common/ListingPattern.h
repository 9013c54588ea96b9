#pragma once

#include <string_view>

namespace velmar::protocols {

// Whether a listing pattern selects a path (a file's, or an object's key): the rule every
// protocol plugin that lists follows. Every character of the pattern stands for
// itself, except the asterisk, which stands for any run of characters within one path
// element (no "/"). The pattern must match the beginning of the path; whatever follows is
// accepted too (a further extension, say). Case-sensitive, byte by byte.
//
// This selects exactly what the regular expression made from the pattern (every other
// character escaped, each run of asterisks made "[^/]*", then "(.*)") would, except that
// the remainder may hold line breaks too. It runs without recursion and without
// compiling anything, so a pattern of any length needs constant stack, and time in
// proportion to the pattern's length plus at most the square of the path's length.
bool listingPatternSelects(std::string_view pattern, std::string_view path);

}  // namespace velmar::protocols
