#pragma once

#include <memory>

#include "tessik/HttpRequest.h"
#include "tessik/HttpRequestOptions.h"
#include "tessik/RandomAccess.h"
#include "tessik/StreamAccess.h"
#include "tessik/Uri.h"

namespace tessik::detail {

// What the HTTP module (libtessik-http, beside libtessik) offers the data-model library.
// HTTP access needs libcurl and the many libraries it brings; they live in that module, which
// libtessik loads when an "http" or "https" URI is first opened, so that a program that never
// opens one never loads them.
struct HttpModule {
    // The version of the project the module was built with: only a module of libtessik's own
    // version is used, since the two share C++ types.
    const char* version;
    // The resource, read on demand in blocks (see HttpRandomAccess.h).
    std::shared_ptr<RandomAccess> (*openRead)(const Uri& uri);
    // A stream whose bytes are sent with one PUT when it is closed (see tessik/HttpUpload.h).
    std::shared_ptr<StreamAccess> (*openWrite)(const Uri& uri);
    // The resource read as openRead does, its requests made with `options`.
    std::shared_ptr<RandomAccess> (*openReadWith)(const Uri& uri,
                                                  const HttpRequestOptions& options);
    // One request (see tessik/HttpRequest.h), already checked by the data-model library.
    HttpReply (*send)(const HttpRequest& request, const HttpRequestOptions& options);
    // The version of libcurl the module runs with, as libcurl reports it ("7.88.1").
    const char* (*libraryVersion)();
};

}  // namespace tessik::detail

// The module's one exported symbol.
#define TESSIK_HTTP_MODULE_SYMBOL "tessik_http_module"
