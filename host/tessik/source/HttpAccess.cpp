#include "HttpAccess.h"

#include <dlfcn.h>
#include <fmt/format.h>
#include <filesystem>
#include <mutex>
#include <string>

#include "HttpModule.h"
#include "tessik/Error.h"

namespace tessik::detail {

namespace {

// An object of this library, whose address tells the dynamic loader which file it came from.
const char kThisLibrary = 0;

// The file of the HTTP module: beside the file this library was loaded from.
std::string modulePath() {
    Dl_info info{};
    if (dladdr(&kThisLibrary, &info) == 0 || info.dli_fname == nullptr)
        throw Error("HTTP access is not available: the data-model library cannot find its folder");
    const std::filesystem::path library(info.dli_fname);
    return (library.parent_path() / TESSIK_HTTP_MODULE_FILE).lexically_normal().string();
}

// Loads the module and checks it. It stays loaded for the life of the process (its objects
// and their code are handed out), so a failure leaves nothing behind to undo.
const HttpModule& loadModule() {
    const std::string path = modulePath();
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (handle == nullptr) {
        const char* reason = ::dlerror();
        throw Error(fmt::format("HTTP access is not available: {}",
                                reason != nullptr ? reason : "cannot load " + path));
    }
    const auto* module = static_cast<const HttpModule*>(::dlsym(handle, TESSIK_HTTP_MODULE_SYMBOL));
    if (module == nullptr) {
        ::dlclose(handle);
        throw Error(fmt::format(
            "HTTP access is not available: {} has no " TESSIK_HTTP_MODULE_SYMBOL, path));
    }
    if (std::string(module->version) != TESSIK_VERSION) {
        const std::string version = module->version;
        ::dlclose(handle);
        throw Error(fmt::format(
            "HTTP access is not available: {} is of version {}, the data-model library of {}", path,
            version, TESSIK_VERSION));
    }
    return *module;
}

// The module, loaded by the first call; a call after a failed load tries again.
const HttpModule& module() {
    static std::mutex mutex;
    static const HttpModule* loaded = nullptr;
    const std::lock_guard lock(mutex);
    if (loaded == nullptr)
        loaded = &loadModule();
    return *loaded;
}

}  // namespace

std::shared_ptr<RandomAccess> httpGet(const Uri& uri) {
    return module().openRead(uri);
}

std::shared_ptr<StreamAccess> httpPut(const Uri& uri) {
    return module().openWrite(uri);
}

std::shared_ptr<RandomAccess> httpGet(const Uri& uri, const HttpRequestOptions& options) {
    return module().openReadWith(uri, options);
}

HttpReply httpSend(const HttpRequest& request, const HttpRequestOptions& options) {
    return module().send(request, options);
}

std::string httpLibraryVersion() {
    return module().libraryVersion();
}

}  // namespace tessik::detail
