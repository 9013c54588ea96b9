// The HTTP module's entry: the table libtessik looks up when it loads the module.
#include "HttpModule.h"

#include <curl/curl.h>

#include <algorithm>

#include "HttpRandomAccess.h"
#include "HttpTransfer.h"
#include "HttpUploadStream.h"
#include "tessik/HttpSettings.h"

namespace {

// Each reader takes a copy of the process-wide HTTP settings when it opens, so a later
// setHttpSettings does not change it.
std::shared_ptr<tessik::RandomAccess> openRead(const tessik::Uri& uri) {
    return std::make_shared<tessik::detail::HttpRandomAccess>(uri, tessik::httpSettings());
}

std::shared_ptr<tessik::StreamAccess> openWrite(const tessik::Uri& uri) {
    return std::make_shared<tessik::detail::HttpUploadStream>(uri);
}

// The same reader as openRead, given the options; because options are present, its requests also
// send the path as written.
std::shared_ptr<tessik::RandomAccess> openReadWith(const tessik::Uri& uri,
                                                   const tessik::HttpRequestOptions& options) {
    return std::make_shared<tessik::detail::HttpRandomAccess>(uri, tessik::httpSettings(), options);
}

tessik::HttpReply send(const tessik::HttpRequest& request,
                       const tessik::HttpRequestOptions& options) {
    // The answer's cap is the request's own.
    tessik::HttpSettings settings = tessik::httpSettings();
    // Only the reply cap comes from the request; the timeouts, redirect limit and CA bundle stay
    // the process-wide ones.
    settings.maxBodyBytes = request.maxReplyBytes;
    // true sends the URL's path as written, as with options in openReadWith.
    tessik::detail::HttpTransfer transfer(tessik::Uri(request.url), settings, options, true);
    return transfer.send(request);
}

const char* libraryVersion() {
    return curl_version_info(CURLVERSION_NOW)->version;
}

}  // namespace

// C linkage keeps the name unmangled, so dlsym finds it by TESSIK_HTTP_MODULE_SYMBOL; default
// visibility exports it even when symbols are hidden by default.
extern "C" __attribute__((visibility("default")))
const tessik::detail::HttpModule tessik_http_module = {TESSIK_VERSION, &openRead, &openWrite,
                                                       &openReadWith,  &send,     &libraryVersion};
