// The HTTP module's entry: the table libtessik looks up when it loads the module.
#include "HttpModule.h"

#include "HttpRandomAccess.h"
#include "HttpUploadStream.h"
#include "tessik/HttpSettings.h"

namespace {

std::shared_ptr<tessik::RandomAccess> openRead(const tessik::Uri& uri) {
    return std::make_shared<tessik::detail::HttpRandomAccess>(uri, tessik::httpSettings());
}

std::shared_ptr<tessik::StreamAccess> openWrite(const tessik::Uri& uri) {
    return std::make_shared<tessik::detail::HttpUploadStream>(uri);
}

}  // namespace

extern "C" __attribute__((visibility("default")))
const tessik::detail::HttpModule tessik_http_module = {TESSIK_VERSION, &openRead, &openWrite};
