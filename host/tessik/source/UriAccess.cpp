/*
 * Chooses an access implementation from a URI's scheme. http and https go to the HTTP helpers, and
 * file goes to local file streams after a host check. Any other scheme throws, naming both the
 * scheme and the URI.
 */
#include <fmt/format.h>

#include "HttpAccess.h"
#include "tessik/Error.h"
#include "tessik/StreamAccessFactory.h"

namespace tessik {

namespace {
bool isHttp(const Uri& uri) {
    return uri.scheme() == "http" || uri.scheme() == "https";
}

std::string localPath(const Uri& uri) {
    if (uri.hasAuthority() && !uri.host().empty() && uri.host() != "localhost") {
        throw InvalidArgument(fmt::format("File URI names another host: {}", uri.toString()));
    }
    // The path is decoded, so percent escapes become file-name characters.
    return uri.decodedPath();
}
}  // namespace

std::shared_ptr<RandomAccess> RandomAccessFactory::openURIRead(const Uri& uri) {
    if (isHttp(uri))
        return detail::httpGet(uri);
    if (uri.scheme() == "file") {
        // fromStream either wraps the file stream, if it can seek, or reads it whole.
        return fromStream(StreamAccessFactory::openFileRead(localPath(uri)));
    }
    throw Error(fmt::format("Unsupported URI scheme {} in {}", uri.scheme(), uri.toString()));
}

// With options, only HTTP is accepted; a file URI throws here.
std::shared_ptr<RandomAccess> RandomAccessFactory::openURIRead(const Uri& uri,
                                                               const HttpRequestOptions& options) {
    if (isHttp(uri))
        return detail::httpGet(uri, options);
    throw Error(fmt::format("Unsupported URI scheme {} in {}", uri.scheme(), uri.toString()));
}

std::shared_ptr<StreamAccess> StreamAccessFactory::openURIWrite(const Uri& uri) {
    if (isHttp(uri))
        return detail::httpPut(uri);
    if (uri.scheme() == "file")
        return openFileWrite(localPath(uri));
    throw Error(fmt::format("Unsupported URI scheme {} in {}", uri.scheme(), uri.toString()));
}

}  // namespace tessik
