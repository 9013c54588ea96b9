#pragma once

#include <memory>

#include "tessik/RandomAccess.h"
#include "tessik/StreamAccess.h"
#include "tessik/Uri.h"

namespace tessik::detail {

// "http" and "https" access through the HTTP module (HttpModule.h), loaded on first use.
// tessik::Error "HTTP access is not available: {reason}" when the module cannot be loaded.

// The resource, read on demand in blocks (see HttpRandomAccess.h).
std::shared_ptr<RandomAccess> httpGet(const Uri& uri);
// A stream whose bytes are sent with one PUT when it is closed.
std::shared_ptr<StreamAccess> httpPut(const Uri& uri);

}  // namespace tessik::detail
