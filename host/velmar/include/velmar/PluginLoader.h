#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "velmar/Export.h"
#include "velmar/ExtractorPlugin.h"
#include "velmar/ProtocolPlugin.h"
#include "velmar/WriterPlugin.h"

namespace velmar {

// One loaded plugin library and the plugin objects it exports. An accepted library stays
// mapped until the process ends, whatever becomes of the loader and of these pointers: the
// plugin objects, the views, writers and streams they made, and the exceptions they threw
// (whose classes may be compiled into the plugin) stay usable in any order and scope. The
// pointers own nothing; releasing them, or the loader, unloads nothing.
struct VELMAR_API PluginLibrary {
    std::string path;
    std::shared_ptr<ExtractorPlugin> extractor;
    std::shared_ptr<WriterPlugin> writer;
    std::shared_ptr<ProtocolPlugin> protocol;
};

// Loads plugin libraries with dlopen and finds their plugins. Every refusal is a
// tessik::Error that names the library and the reason.
class VELMAR_API PluginLoader {
public:
    // Loads one library and keeps it mapped for the life of the process. Refused: a file
    // that is not a loadable library, a library without any of the plugin symbols, a plugin
    // whose apiVersion() is not 2 (checked before anything else is asked of it). A refused
    // library is unloaded at once. A file this loader has loaded already, by any path (a
    // link, a folder named twice), gives the library it gave then and is not listed again.
    std::shared_ptr<const PluginLibrary> load(const std::string& path);
    // Loads every "*.so" file of a folder, in name order; a library that is refused is
    // skipped and its error kept in errors(). A folder that cannot be read throws.
    void loadDirectory(const std::string& directory);

    const std::vector<std::shared_ptr<const PluginLibrary>>& libraries() const {
        return m_libraries;
    }
    const std::vector<std::string>& errors() const { return m_errors; }

    // First plugin that handles the format name (exact match), or the file extension
    // (without dot, case-insensitive), or the URI scheme (case-insensitive); null if none.
    std::shared_ptr<ExtractorPlugin> findExtractor(const std::string& format) const;
    std::shared_ptr<ExtractorPlugin> findExtractorByExtension(const std::string& extension) const;
    std::shared_ptr<WriterPlugin> findWriter(const std::string& format) const;
    std::shared_ptr<WriterPlugin> findWriterByExtension(const std::string& extension) const;
    std::shared_ptr<ProtocolPlugin> findProtocol(const std::string& scheme) const;

private:
    std::vector<std::shared_ptr<const PluginLibrary>> m_libraries;
    // The accepted libraries by their handle, which the dynamic loader gives once per file.
    std::map<void*, std::shared_ptr<const PluginLibrary>> m_byHandle;
    std::vector<std::string> m_errors;
};

}  // namespace velmar
