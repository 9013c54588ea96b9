/*
 * Finds, loads and keeps plugin libraries that export extractor, writer or protocol objects, and
 * answers which of them handles a format, file extension or scheme. Libraries come in three ways.
 * load() opens one file. loadDirectory() loads each "*.so" of a folder at once. addDirectory()
 * registers a file that carries an identity note without opening it, and find() loads it when its
 * note promises what is asked. All shared state is in State behind one mutex. State::load does the
 * dlopen, the checks and the pinning, and loadEntry records refusals so that a refused entry is
 * not tried again.
 */
#include "velmar/PluginLoader.h"

#include <dlfcn.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <algorithm>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>

#include "tessik/Error.h"
#include "velmar/PluginIdentityNote.h"

namespace velmar {

namespace {

// The cast to unsigned char keeps bytes above 127 from reaching tolower as negative values. Only
// the asked key is lowered; the plugins' own keys are compared as they are.
std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The plugin object under `symbol`, null when absent. The pointer owns nothing: the
// object is a global of a library that is never unloaded once accepted.
template <typename T>
std::shared_ptr<T> pluginObject(void* handle, const char* symbol) {
    void* address = ::dlsym(handle, symbol);
    if (address == nullptr)
        return nullptr;
    // The aliasing constructor with an empty owner makes no control block, so dropping the last
    // copy deletes nothing.
    return std::shared_ptr<T>(std::shared_ptr<void>(), static_cast<T*>(address));
}

std::string lastLoadError() {
    // dlerror returns the latest failure's message and clears it; it is null when none was
    // recorded.
    const char* reason = ::dlerror();
    return reason != nullptr ? reason : "unknown error";
}

// Closes a library on the way out of load() unless it was accepted.
class RefusalGuard {
public:
    explicit RefusalGuard(void* handle) : m_handle(handle) {}
    ~RefusalGuard() {
        if (m_handle != nullptr)
            ::dlclose(m_handle);
    }
    RefusalGuard(const RefusalGuard&) = delete;
    RefusalGuard& operator=(const RefusalGuard&) = delete;
    // After accept() the destructor does nothing and the handle stays open.
    void accept() { m_handle = nullptr; }

private:
    void* m_handle;
};

// An absent object passes. A present one must report exactly kPluginApiVersion, or the library is
// refused and the error names the symbol.
void requireApiVersion(const Plugin* plugin, const std::string& path, const char* symbol) {
    if (plugin == nullptr)
        return;
    const int version = plugin->apiVersion();
    if (version != kPluginApiVersion) {
        throw tessik::Error(
            fmt::format("Plugin library {} refused: {} has interface version {}, expected {}", path,
                        symbol, version, kPluginApiVersion));
    }
}

}  // namespace

struct PluginLoader::State {
    // One library of the loader, in the order it was registered: loaded, or known by its
    // identity until something it offers is asked for.
    struct Entry {
        std::string path;
        std::optional<PluginIdentityNote> note;  // for an entry not loaded yet
        // Set once the entry is loaded and accepted; null while only its note is known.
        std::shared_ptr<const PluginLibrary> library;
        // Once set, loadEntry answers false without trying the file again.
        bool refused = false;
    };

    std::mutex mutex;
    std::vector<Entry> entries;
    // The accepted libraries by their handle, which the dynamic loader gives once per file.
    std::map<void*, std::shared_ptr<const PluginLibrary>> byHandle;
    // Registered files by device and inode, so that a file named twice is registered once.
    std::set<std::pair<dev_t, ino_t>> files;
    // One message per refusal, in the order they were met, returned by errors().
    std::vector<std::string> errors;

    std::shared_ptr<const PluginLibrary> load(const std::string& path);
    // Loads a registered entry; false when it is refused (its error kept).
    bool loadEntry(Entry& entry);
    // The first library, in order, whose loaded plugins answer `offers`; an entry not loaded
    // whose identity `promises` it is loaded to be asked.
    template <typename Offers, typename Promises>
    std::shared_ptr<const PluginLibrary> find(Offers offers, Promises promises);
};

namespace {

// The paths of a folder's "*.so" files, in name order.
std::vector<std::string> libraryFiles(const std::string& directory) {
    std::error_code error;
    std::vector<std::string> paths;
    // With the error_code overloads, iteration stops at the first error, which is thrown after the
    // loop.
    for (std::filesystem::directory_iterator it(directory, error), end; !error && it != end;
         it.increment(error)) {
        const auto& entry = *it;
        if (entry.path().extension() == ".so")
            paths.push_back(entry.path().string());
    }
    if (error) {
        throw tessik::Error(
            fmt::format("Cannot read plugin folder {}: {}", directory, error.message()));
    }
    // Name order is load order, and that is the order find() asks in, so when two libraries offer
    // one format the first file by name wins.
    std::sort(paths.begin(), paths.end());
    return paths;
}

// The loaded library offers what its identity said, no less.
void requireIdentityKept(const PluginLibrary& library, const PluginIdentityNote& note) {
    // An unpromised role passes whatever the library exports. A promised one needs the object,
    // with formats, extensions, name and version equal to the note's.
    const auto keeps = [&](const FormatPlugin* plugin, bool promised,
                           const std::unordered_set<std::string>& formats,
                           const std::unordered_map<std::string, std::string>& extensions) {
        if (!promised)
            return true;
        return plugin != nullptr && plugin->formats() == formats &&
               plugin->extensions() == extensions && plugin->name() == note.name &&
               plugin->version().toString() == note.version;
    };
    // For the protocol role, only the schemes are compared.
    const bool kept =
        keeps(library.extractor.get(), note.extractor, note.extractorFormats,
              note.extractorExtensions) &&
        keeps(library.writer.get(), note.writer, note.writerFormats, note.writerExtensions) &&
        (!note.protocol ||
         (library.protocol != nullptr && library.protocol->schemes() == note.schemes));
    if (!kept) {
        throw tessik::Error(fmt::format(
            "Plugin library {} refused: its plugin objects offer other things than its identity "
            "says",
            library.path));
    }
}

}  // namespace

PluginLoader::PluginLoader() : m_state(std::make_unique<State>()) {}
PluginLoader::~PluginLoader() = default;

// Loading the same file again returns the same object from byHandle, so the any_of check keeps it
// from being listed twice.
std::shared_ptr<const PluginLibrary> PluginLoader::load(const std::string& path) {
    const std::lock_guard lock(m_state->mutex);
    auto library = m_state->load(path);
    const bool listed =
        std::any_of(m_state->entries.begin(), m_state->entries.end(),
                    [&](const State::Entry& entry) { return entry.library == library; });
    if (!listed)
        m_state->entries.push_back({path, std::nullopt, library, false});
    return library;
}

std::shared_ptr<const PluginLibrary> PluginLoader::State::load(const std::string& path) {
    ::dlerror();
    // RTLD_LOCAL keeps each plugin's exports out of the global namespace. Plugins that export the
    // same symbol names then do not clash, and each is reached through its own handle.
    void* handle = ::dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (handle == nullptr) {
        throw tessik::Error(
            fmt::format("Cannot load plugin library {}: {}", path, lastLoadError()));
    }
    // Until accept(), any throw below closes the handle.
    RefusalGuard guard(handle);
    // The same file again: the handle is the one it had, and the guard drops the reference
    // this call took.
    if (const auto known = byHandle.find(handle); known != byHandle.end())
        return known->second;

    auto library = std::make_shared<PluginLibrary>();
    library->path = path;
    library->extractor = pluginObject<ExtractorPlugin>(handle, "velmar_extractor_plugin");
    library->writer = pluginObject<WriterPlugin>(handle, "velmar_writer_plugin");
    library->protocol = pluginObject<ProtocolPlugin>(handle, "velmar_protocol_plugin");
    // Optional; libraryVersions() skips a library where it is null.
    library->libraryVersions =
        static_cast<const LibraryVersionsExport*>(::dlsym(handle, VELMAR_LIBRARY_VERSIONS_SYMBOL));
    // A library with none of the three objects is refused before any version check.
    if (!library->extractor && !library->writer && !library->protocol) {
        throw tessik::Error(
            fmt::format("Plugin library {} refused: it exports none of velmar_extractor_plugin, "
                        "velmar_writer_plugin, velmar_protocol_plugin",
                        path));
    }
    requireApiVersion(library->extractor.get(), path, "velmar_extractor_plugin");
    requireApiVersion(library->writer.get(), path, "velmar_writer_plugin");
    requireApiVersion(library->protocol.get(), path, "velmar_protocol_plugin");
    // Accepted: pinned for the life of the process (RTLD_NODELETE), so that nothing a plugin
    // handed out, exceptions included, can outlive the code behind it. The first handle is
    // never closed.
    void* pin = ::dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL | RTLD_NOLOAD | RTLD_NODELETE);
    if (pin == nullptr) {
        throw tessik::Error(
            fmt::format("Cannot keep plugin library {} loaded: {}", path, lastLoadError()));
    }
    ::dlclose(pin);
    guard.accept();
    // A library is recorded only once accepted, so a refused file that is loaded again goes
    // through every check again.
    byHandle.emplace(handle, library);
    return library;
}

// An entry that is loaded answers true at once, and one that was refused answers false, without
// touching the file.
bool PluginLoader::State::loadEntry(Entry& entry) {
    if (entry.library)
        return true;
    if (entry.refused)
        return false;
    try {
        auto library = load(entry.path);
        // A library registered by its note must offer what the note says. If not, the entry is
        // refused, although State::load has already pinned it and kept it in byHandle.
        if (entry.note)
            requireIdentityKept(*library, *entry.note);
        entry.library = std::move(library);
        return true;
    } catch (const tessik::Error& refusal) {
        entry.refused = true;
        errors.emplace_back(refusal.what());
        return false;
    }
}

// Each file is loaded at once. A refusal goes to errors and the scan goes on, but a folder that
// cannot be read throws before any load.
void PluginLoader::loadDirectory(const std::string& directory) {
    for (const auto& path : libraryFiles(directory)) {
        try {
            // load() takes the mutex itself, so here the mutex is taken only in the catch, after
            // load() has returned.
            load(path);
        } catch (const tessik::Error& refusal) {
            const std::lock_guard lock(m_state->mutex);
            m_state->errors.emplace_back(refusal.what());
        }
    }
}

void PluginLoader::addDirectory(const std::string& directory) {
    for (const auto& path : libraryFiles(directory)) {
        // The lock is held per file, not across the folder scan.
        const std::lock_guard lock(m_state->mutex);
        struct stat status {};
        // The same file reached by two names is registered once. When stat fails, the path is
        // registered without this check.
        if (::stat(path.c_str(), &status) == 0 &&
            !m_state->files.emplace(status.st_dev, status.st_ino).second)
            continue;  // registered already, by another name
        // A file without a usable note is loaded at once. If it is refused, it never enters
        // entries, and its error is kept.
        State::Entry entry{path, PluginIdentityNote::read(path), nullptr, false};
        if (!entry.note && !m_state->loadEntry(entry))
            continue;
        // An entry known only by its note has no library yet and is always listed. A loaded one is
        // skipped when load() or another name has already listed the same library.
        const bool listed =
            entry.library &&
            std::any_of(m_state->entries.begin(), m_state->entries.end(),
                        [&](const State::Entry& known) { return known.library == entry.library; });
        if (!listed)
            m_state->entries.push_back(std::move(entry));
    }
}

// Although const, this loads every registered entry, since the state sits behind the pointer.
// Refusals go to errors and are not thrown.
void PluginLoader::loadAll() const {
    const std::lock_guard lock(m_state->mutex);
    for (auto& entry : m_state->entries)
        m_state->loadEntry(entry);
}

// Only entries that are loaded, in registration order. Entries known only by their note are left
// out.
std::vector<std::shared_ptr<const PluginLibrary>> PluginLoader::libraries() const {
    const std::lock_guard lock(m_state->mutex);
    std::vector<std::shared_ptr<const PluginLibrary>> loaded;
    for (const auto& entry : m_state->entries) {
        if (entry.library)
            loaded.push_back(entry.library);
    }
    return loaded;
}

std::vector<std::string> PluginLoader::errors() const {
    const std::lock_guard lock(m_state->mutex);
    return m_state->errors;
}

// libraries() takes and releases the lock, so each library's version function is called without
// it. Duplicates are dropped by ==, keeping the order in which they were first seen.
std::vector<LibraryVersion> PluginLoader::libraryVersions() const {
    std::vector<LibraryVersion> versions;
    for (const auto& library : libraries()) {
        if (library->libraryVersions == nullptr || library->libraryVersions->libraries == nullptr)
            continue;
        for (auto& version : library->libraryVersions->libraries()) {
            if (std::find(versions.begin(), versions.end(), version) == versions.end())
                versions.push_back(std::move(version));
        }
    }
    return versions;
}

template <typename Offers, typename Promises>
std::shared_ptr<const PluginLibrary> PluginLoader::State::find(Offers offers, Promises promises) {
    const std::lock_guard lock(mutex);
    for (auto& entry : entries) {
        // An entry that is not loaded is skipped unless it has a note, has not been refused and
        // its note promises the request.
        if (!entry.library && !(entry.note && !entry.refused && promises(*entry.note)))
            continue;
        // The answer comes from the live plugin objects, not from the note.
        if (loadEntry(entry) && offers(*entry.library))
            return entry.library;
    }
    return nullptr;
}

// The format is matched exactly, while the extension and scheme lookups lower their key first.
std::shared_ptr<ExtractorPlugin> PluginLoader::findExtractor(const std::string& format) const {
    const auto library = m_state->find(
        [&](const PluginLibrary& l) { return l.extractor && l.extractor->formats().count(format); },
        [&](const PluginIdentityNote& n) { return n.extractorFormats.count(format) != 0; });
    // The library's own pointer is shared, and it owns nothing.
    return library ? library->extractor : nullptr;
}

std::shared_ptr<ExtractorPlugin> PluginLoader::findExtractorByExtension(
    const std::string& extension) const {
    const std::string key = lower(extension);
    const auto library = m_state->find(
        [&](const PluginLibrary& l) { return l.extractor && l.extractor->extensions().count(key); },
        [&](const PluginIdentityNote& n) { return n.extractorExtensions.count(key) != 0; });
    return library ? library->extractor : nullptr;
}

std::shared_ptr<WriterPlugin> PluginLoader::findWriter(const std::string& format) const {
    const auto library = m_state->find(
        [&](const PluginLibrary& l) { return l.writer && l.writer->formats().count(format); },
        [&](const PluginIdentityNote& n) { return n.writerFormats.count(format) != 0; });
    return library ? library->writer : nullptr;
}

std::shared_ptr<WriterPlugin> PluginLoader::findWriterByExtension(
    const std::string& extension) const {
    const std::string key = lower(extension);
    const auto library = m_state->find(
        [&](const PluginLibrary& l) { return l.writer && l.writer->extensions().count(key); },
        [&](const PluginIdentityNote& n) { return n.writerExtensions.count(key) != 0; });
    return library ? library->writer : nullptr;
}

std::shared_ptr<ProtocolPlugin> PluginLoader::findProtocol(const std::string& scheme) const {
    const std::string key = lower(scheme);
    const auto library = m_state->find(
        [&](const PluginLibrary& l) { return l.protocol && l.protocol->schemes().count(key); },
        [&](const PluginIdentityNote& n) { return n.schemes.count(key) != 0; });
    return library ? library->protocol : nullptr;
}

}  // namespace velmar
