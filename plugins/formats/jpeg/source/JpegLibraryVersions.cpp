// The libjpeg the JPEG plugin runs with, as it names itself at run time. libjpeg-turbo has no
// call that returns its version: it keeps "libjpeg-turbo version 2.1.5 (build 20230203)" as a
// string in the library itself, for programs that look for it there, so the plugin reads it
// from the read-only segments of the loaded library that holds jpeg_std_error. A libjpeg
// without that string is named by the version text of its own message table.
#include <link.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "JpegLibrary.h"
#include "velmar/LibraryVersions.h"

namespace velmar::jpeg {
namespace {

constexpr std::string_view kTurboMarker = "libjpeg-turbo version ";
// A version text is short; anything longer is not one.
constexpr std::size_t kLongestVersion = 64;

struct Search {
    std::uintptr_t function;  // an address inside the library searched
    std::string version;      // what follows the marker; empty when not found
};

bool holds(const dl_phdr_info& object, std::uintptr_t address) {
    for (int i = 0; i < object.dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = object.dlpi_phdr[i];
        const std::uintptr_t start = object.dlpi_addr + segment.p_vaddr;
        if (segment.p_type == PT_LOAD && address >= start && address - start < segment.p_memsz)
            return true;
    }
    return false;
}

// The text after the marker in the object's read-only segments (as mapped from its file).
std::string versionIn(const dl_phdr_info& object) {
    for (int i = 0; i < object.dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = object.dlpi_phdr[i];
        if (segment.p_type != PT_LOAD || (segment.p_flags & PF_R) == 0 ||
            (segment.p_flags & PF_W) != 0)
            continue;
        const char* begin = reinterpret_cast<const char*>(object.dlpi_addr + segment.p_vaddr);
        const char* end = begin + segment.p_filesz;
        for (const char* at = begin;
             (at = std::search(at, end, kTurboMarker.begin(), kTurboMarker.end())) != end; ++at) {
            const char* text = at + kTurboMarker.size();
            const char* stop = std::find(text, std::min(end, text + kLongestVersion), '\0');
            if (stop != end && *stop == '\0' && stop != text)
                return std::string(text, stop);
        }
    }
    return {};
}

int searchObject(dl_phdr_info* object, std::size_t, void* data) {
    auto& search = *static_cast<Search*>(data);
    if (!holds(*object, search.function))
        return 0;
    search.version = versionIn(*object);
    return 1;
}

std::vector<velmar::LibraryVersion> libraryVersions() {
    Search search{reinterpret_cast<std::uintptr_t>(&jpeg_std_error), {}};
    dl_iterate_phdr(&searchObject, &search);
    if (!search.version.empty())
        return {{"libjpeg-turbo", search.version}};
    jpeg_error_mgr errors{};
    jpeg_std_error(&errors);
    return {{"libjpeg", errors.jpeg_message_table[JMSG_VERSION]}};
}

}  // namespace
}  // namespace velmar::jpeg

VELMAR_PLUGIN_LIBRARY_VERSIONS(velmar::jpeg::libraryVersions);
