#pragma once

#include <cstdint>
#include <string>

#include "tessik/Region.h"

namespace velmar::cli {

// Values of options, read strictly: anything else than the whole text as asked is a
// UsageError that names the option (`what`) and quotes the text.

// A decimal integer, optionally signed.
std::int64_t parseInteger(const std::string& text, const std::string& what);
// A finite decimal number ("75", "-1.5", "2e1").
double parseNumber(const std::string& text, const std::string& what);
// true/false, yes/no, on/off or 1/0, in any case.
bool parseBool(const std::string& text, const std::string& what);
// "X,Y,W,H": four non-negative integers, the width and height at least 1.
tessik::RegionX parseRegion(const std::string& text);

}  // namespace velmar::cli
