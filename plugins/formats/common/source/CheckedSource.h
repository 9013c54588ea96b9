#pragma once

#include <memory>
#include <string_view>

#include "tessik/RandomAccess.h"
#include "tessik/StreamAccess.h"

namespace velmar::common {

// `source` itself; tessik::InvalidArgument "{format} source cannot be null" when it is null.
std::shared_ptr<tessik::RandomAccess> requireSource(std::shared_ptr<tessik::RandomAccess> source,
                                                    std::string_view format);

// Random access over `stream`; tessik::InvalidArgument "{format} source stream cannot be null"
// when it is null.
std::shared_ptr<tessik::RandomAccess> randomAccessOf(std::shared_ptr<tessik::StreamAccess> stream,
                                                     std::string_view format);

}  // namespace velmar::common
