#pragma once

#include "velmar/OptionMap.h"

namespace velmar::common {

// Whether the boolean option `key` is present and true; an absent key is false.
inline bool isSet(const velmar::OptionMap& options, const char* key) {
    return options.has(key) && options.getBool(key);
}

}  // namespace velmar::common
