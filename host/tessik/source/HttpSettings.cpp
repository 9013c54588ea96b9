/*
 * Keeps the process-wide HTTP settings behind a mutex. Readers get a copy, so objects opened
 * earlier keep theirs, and a zero block or cache size is refused before the lock.
 */
#include "tessik/HttpSettings.h"

#include <mutex>

#include "tessik/Error.h"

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

}  // namespace tessik
