#include "HttpAccess.h"

#include <fmt/format.h>
#include <mutex>

#include "HttpRandomAccess.h"
#include "HttpTransfer.h"
#include "tessik/Error.h"
#include "tessik/HttpSettings.h"
#include "tessik/MemoryStreamAccess.h"

namespace tessik {

namespace {
std::mutex g_settingsMutex;
HttpSettings g_settings;
}  // namespace

HttpSettings httpSettings() {
    const std::lock_guard lock(g_settingsMutex);
    return g_settings;
}

void setHttpSettings(const HttpSettings& settings) {
    if (settings.blockBytes == 0 || settings.cacheBlocks == 0)
        throw InvalidArgument("HTTP block size and cache size must be positive");
    const std::lock_guard lock(g_settingsMutex);
    g_settings = settings;
}

namespace detail {

namespace {

// Collects the bytes in memory; close() uploads them.
class HttpUploadStream final : public MemoryStreamAccess {
public:
    explicit HttpUploadStream(const Uri& uri) : m_uri(uri) {}

    FlagSet<StreamAccessCapability> capabilities() const override {
        return {StreamAccessCapability::WRITE, StreamAccessCapability::SEEK};
    }
    std::uint64_t read(std::uint64_t, void*) override {
        throw Error(fmt::format("Upload stream for {} cannot be read", m_uri.toDisplayString()));
    }
    std::string description() const override { return m_uri.toDisplayString(); }
    void close() override {
        if (!isOpen())
            return;
        MemoryStreamAccess::close();
        HttpTransfer(m_uri, httpSettings()).put(bytes());
    }

private:
    Uri m_uri;
};

}  // namespace

std::shared_ptr<RandomAccess> httpGet(const Uri& uri) {
    return std::make_shared<HttpRandomAccess>(uri, httpSettings());
}

std::shared_ptr<StreamAccess> httpPut(const Uri& uri) {
    return std::make_shared<HttpUploadStream>(uri);
}

}  // namespace detail
}  // namespace tessik
