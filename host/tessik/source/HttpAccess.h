#pragma once

#include <memory>
#include <string>

#include "tessik/HttpRequest.h"
#include "tessik/HttpRequestOptions.h"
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
// The resource read as by httpGet, its requests made with `options`.
std::shared_ptr<RandomAccess> httpGet(const Uri& uri, const HttpRequestOptions& options);
// One request (see tessik/HttpRequest.h).
HttpReply httpSend(const HttpRequest& request, const HttpRequestOptions& options);
// The version of libcurl that HTTP access runs with.
std::string httpLibraryVersion();

}  // namespace tessik::detail
