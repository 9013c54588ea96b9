/*
 * Public forward to the HTTP module's libcurl version; the first call loads the module.
 */
#include "tessik/HttpLibraryVersion.h"

#include "HttpAccess.h"

namespace tessik {

std::string httpLibraryVersion() {
    return detail::httpLibraryVersion();
}

}  // namespace tessik
