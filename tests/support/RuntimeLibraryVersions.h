#pragma once

// The versions of the libraries the plugins run with, as each library gives it when this test
// asks it at run time: what a plugin's velmar_library_versions must say.
#include <curl/curl.h>
#include <fmt/format.h>
#include <gif_lib.h>
#include <png.h>
#include <webp/decode.h>
#include <webp/demux.h>
#include <webp/mux.h>
#include <zlib.h>

#include <filesystem>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "ProcessRunner.h"
#include "velmar/LibraryVersions.h"

namespace velmar {

// How a test failure shows a library's version.
inline void PrintTo(const LibraryVersion& library, std::ostream* out) {
    *out << library.name << " " << library.version;
}

}  // namespace velmar

namespace velmar::test {

// libwebp's packed version, 0xMMmmrr, as "MM.mm.rr".
inline std::string dottedWebPVersion(int version) {
    return fmt::format("{}.{}.{}", (version >> 16) & 0xff, (version >> 8) & 0xff, version & 0xff);
}

inline std::vector<velmar::LibraryVersion> webpLibraryVersions() {
    return {{"libwebp", dottedWebPVersion(WebPGetDecoderVersion())},
            {"libwebpdemux", dottedWebPVersion(WebPGetDemuxVersion())},
            {"libwebpmux", dottedWebPVersion(WebPGetMuxVersion())}};
}

inline std::vector<velmar::LibraryVersion> pngLibraryVersions() {
    return {{"libpng", png_get_libpng_ver(nullptr)}, {"zlib", zlibVersion()}};
}

// libjpeg-turbo has no call that gives its version: its own cjpeg (libjpeg-turbo-progs, made
// from the same sources as the library) says it, "libjpeg-turbo version 2.1.5 (build ...)".
inline std::vector<velmar::LibraryVersion> jpegLibraryVersions() {
    const ProcessResult cjpeg = runProcess({"cjpeg", "-version"});
    const std::string marker = "libjpeg-turbo version ";
    const auto at = cjpeg.err.find(marker);
    if (cjpeg.status != 0 || at == std::string::npos)
        throw std::runtime_error("cjpeg -version does not name libjpeg-turbo: " + cjpeg.err);
    const auto end = cjpeg.err.find_first_of("\n", at);
    return {{"libjpeg-turbo",
             cjpeg.err.substr(at + marker.size(),
                              end == std::string::npos ? end : end - at - marker.size())}};
}

// giflib gives no version at run time: its headers' release, and the file Debian's soname
// link leads to, which carries the library's own version.
inline std::vector<velmar::LibraryVersion> gifLibraryVersions() {
    const auto file = std::filesystem::canonical("/usr/lib/x86_64-linux-gnu/libgif.so.7");
    return {{"giflib", fmt::format("{}.{}.{} (headers; runs {})", GIFLIB_MAJOR, GIFLIB_MINOR,
                                   GIFLIB_RELEASE, file.filename().string())}};
}

inline std::vector<velmar::LibraryVersion> curlLibraryVersions() {
    return {{"libcurl", curl_version_info(CURLVERSION_NOW)->version}};
}

}  // namespace velmar::test
