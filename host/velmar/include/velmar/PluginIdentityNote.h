#pragma once

#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "velmar/Export.h"

// The section a plugin library of this family carries its identity in, so that a host can
// tell what the library offers before it loads it (and loads it only when asked for that).
#define VELMAR_IDENTITY_SECTION ".velmar.identity"

// Puts `text`, a plugin's identity in the form PluginIdentityNote parses, in its library's
// identity section. Once per library, in one of its source files.
#define VELMAR_PLUGIN_IDENTITY_NOTE(text)                                                    \
    extern "C" __attribute__((section(VELMAR_IDENTITY_SECTION), used, visibility("hidden"))) \
    const char velmar_identity_note[] = text

namespace velmar {

// What a plugin library says it offers, read from its file without loading it. Text lines
// "key value...": "name NAME", "version X.Y.Z", "extractor FORMAT..." and "writer
// FORMAT..." (the format sets of its format plugin objects), "extractor-extensions EXT=FORMAT
// ..." and "writer-extensions EXT=FORMAT ...", "protocol SCHEME..." (its protocol object's
// schemes). A library without a line for an object has no such object.
struct VELMAR_API PluginIdentityNote {
    std::string name;
    std::string version;
    bool extractor = false;
    bool writer = false;
    bool protocol = false;
    std::unordered_set<std::string> extractorFormats;
    std::unordered_set<std::string> writerFormats;
    std::unordered_map<std::string, std::string> extractorExtensions;
    std::unordered_map<std::string, std::string> writerExtensions;
    std::unordered_set<std::string> schemes;

    // The note of the library file at `path`; none when the file is no 64-bit ELF library,
    // cannot be read, or has no identity section. Never throws for a bad file.
    static std::optional<PluginIdentityNote> read(const std::string& path);
    // The note in `text`; tessik::Error "Bad plugin identity: {line}" for a line it cannot read.
    static PluginIdentityNote parse(const std::string& text);
};

}  // namespace velmar
