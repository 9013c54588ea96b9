#include "TemporaryFiles.h"

#include <limits.h>
#include <unistd.h>
#include <cstring>
#include <mutex>

#include "tessik/Error.h"

namespace velmar::cli {

namespace {

constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Fixed storage, so that the handler reads it without allocating or locking. Slots change
// only while the signals are blocked.
struct Slot {
    volatile sig_atomic_t used;
    char path[PATH_MAX];
};
Slot g_slots[128];
// Serialises the threads that add and remove paths; the handler takes no lock, it only reads.
std::mutex g_slotsMutex;

void removeTemporaryFiles(int signal) {
    for (Slot& slot : g_slots) {
        if (slot.used != 0)
            ::unlink(slot.path);
    }
    // SA_RESETHAND restored the default action: end the process by the same signal.
    ::raise(signal);
}

sigset_t cleanupSignalSet() {
    sigset_t set;
    sigemptyset(&set);
    for (int signal : kCleanupSignals)
        sigaddset(&set, signal);
    return set;
}

}  // namespace

void installTemporaryFileCleanup() {
    struct sigaction action {};
    action.sa_handler = &removeTemporaryFiles;
    action.sa_flags = SA_RESETHAND | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    for (int signal : kCleanupSignals) {
        struct sigaction previous {};
        // A signal the caller chose to ignore (nohup) stays ignored.
        if (::sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN)
            continue;
        ::sigaction(signal, &action, nullptr);
    }
}

CleanupSignalsBlocked::CleanupSignalsBlocked() {
    const sigset_t set = cleanupSignalSet();
    ::sigprocmask(SIG_BLOCK, &set, &m_previous);
}

CleanupSignalsBlocked::~CleanupSignalsBlocked() {
    ::sigprocmask(SIG_SETMASK, &m_previous, nullptr);
}

void registerTemporaryFile(const std::string& path) {
    if (path.size() >= PATH_MAX)
        throw tessik::Error("Temporary file name too long: " + path);
    const std::lock_guard lock(g_slotsMutex);
    for (Slot& slot : g_slots) {
        if (slot.used == 0) {
            std::memcpy(slot.path, path.c_str(), path.size() + 1);
            slot.used = 1;
            return;
        }
    }
    throw tessik::Error("Too many temporary files at once");
}

void unregisterTemporaryFile(const std::string& path) {
    const std::lock_guard lock(g_slotsMutex);
    for (Slot& slot : g_slots) {
        if (slot.used != 0 && path == slot.path) {
            slot.used = 0;
            return;
        }
    }
}

}  // namespace velmar::cli
