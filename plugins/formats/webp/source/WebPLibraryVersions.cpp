// The libwebp libraries the WebP plugin runs with, as they report themselves at run time.
#include <webp/decode.h>
#include <webp/demux.h>
#include <webp/mux.h>

#include <string>
#include <vector>

#include "velmar/LibraryVersions.h"

namespace velmar::webp {
namespace {

// libwebp's packed version, 0xMMmmrr, as "MM.mm.rr".
std::string dotted(int version) {
    return std::to_string((version >> 16) & 0xff) + "." + std::to_string((version >> 8) & 0xff) +
           "." + std::to_string(version & 0xff);
}

std::vector<velmar::LibraryVersion> libraryVersions() {
    return {{"libwebp", dotted(WebPGetDecoderVersion())},
            {"libwebpdemux", dotted(WebPGetDemuxVersion())},
            {"libwebpmux", dotted(WebPGetMuxVersion())}};
}

}  // namespace
}  // namespace velmar::webp

VELMAR_PLUGIN_LIBRARY_VERSIONS(velmar::webp::libraryVersions);
