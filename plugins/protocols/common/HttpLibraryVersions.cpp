/*
 * Lists libcurl as the only library, with the version tessik's HTTP access reports.
 */
#include "HttpLibraryVersions.h"

#include "tessik/HttpLibraryVersion.h"

namespace velmar::protocols {

std::vector<velmar::LibraryVersion> httpLibraryVersions() {
    return {{"libcurl", tessik::httpLibraryVersion()}};
}

}  // namespace velmar::protocols
