#pragma once

#include <memory>
#include <string>
#include <vector>

#include "velmar/Export.h"
#include "velmar/ExtractorPlugin.h"
#include "velmar/LibraryVersions.h"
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
    // What the library exports as velmar_library_versions (velmar/LibraryVersions.h); null
    // when it exports none.
    const LibraryVersionsExport* libraryVersions = nullptr;
};

// Loads plugin libraries with dlopen and finds their plugins. Every refusal is a
// tessik::Error that names the library and the reason. Safe to use from several threads.
class VELMAR_API PluginLoader {
public:
    PluginLoader();
    ~PluginLoader();
    PluginLoader(const PluginLoader&) = delete;
    PluginLoader& operator=(const PluginLoader&) = delete;

    // Loads one library and keeps it mapped for the life of the process. Refused: a file
    // that is not a loadable library, a library without any of the plugin symbols, a plugin
    // whose apiVersion() is not 2 (checked before anything else is asked of it). A refused
    // library is unloaded at once. A file this loader has loaded already, by any path (a
    // link, a folder named twice), gives the library it gave then and is not listed again.
    std::shared_ptr<const PluginLibrary> load(const std::string& path);
    // Loads every "*.so" file of a folder, in name order; a library that is refused is
    // skipped and its error kept in errors(). A folder that cannot be read throws.
    void loadDirectory(const std::string& directory);

    // Registers every "*.so" file of a folder, in name order, without loading it where its
    // library carries its identity (velmar/PluginIdentityNote.h): the first find...() that
    // asks for a format, extension or scheme it offers loads it, so that a program pays only
    // for the plugins it uses. A library without an identity is loaded at once, as by
    // loadDirectory. A library whose plugin objects turn out to offer other things than its
    // identity says is refused. A folder that cannot be read throws.
    void addDirectory(const std::string& directory);
    // Loads every registered library not loaded yet; refusals go to errors().
    void loadAll() const;

    // The loaded libraries, in the order they were registered or loaded.
    std::vector<std::shared_ptr<const PluginLibrary>> libraries() const;
    std::vector<std::string> errors() const;

    // The libraries the loaded plugin libraries run with, as each reports them at run time
    // (velmar/LibraryVersions.h): in the order of libraries(), each name and version once. A
    // registered library not loaded yet is not asked: loadAll() first to hear from each.
    std::vector<LibraryVersion> libraryVersions() const;

    // First plugin that handles the format name (exact match), or the file extension
    // (without dot, case-insensitive), or the URI scheme (case-insensitive); null if none.
    // A registered library that offers it is loaded first.
    std::shared_ptr<ExtractorPlugin> findExtractor(const std::string& format) const;
    std::shared_ptr<ExtractorPlugin> findExtractorByExtension(const std::string& extension) const;
    std::shared_ptr<WriterPlugin> findWriter(const std::string& format) const;
    std::shared_ptr<WriterPlugin> findWriterByExtension(const std::string& extension) const;
    std::shared_ptr<ProtocolPlugin> findProtocol(const std::string& scheme) const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

}  // namespace velmar
