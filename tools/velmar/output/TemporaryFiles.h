#pragma once

#include <signal.h>

#include <string>

namespace velmar::cli {

// Temporary files that SIGINT, SIGTERM or SIGHUP must not leave behind. The handlers, set
// by installTemporaryFileCleanup(), remove every registered file and then end the process
// by the same signal, as if it had not been caught.
void installTemporaryFileCleanup();

// Holds those signals back while it lives, so that a file is created and registered, or
// renamed and unregistered, as one step that a signal cannot split.
class CleanupSignalsBlocked {
public:
    CleanupSignalsBlocked();
    ~CleanupSignalsBlocked();
    CleanupSignalsBlocked(const CleanupSignalsBlocked&) = delete;
    CleanupSignalsBlocked& operator=(const CleanupSignalsBlocked&) = delete;

private:
    sigset_t m_previous;
};

// Adds or removes a path; call with the signals blocked (in the calling thread; the paths
// are shared by every thread). tessik::Error when the path is too long or the registry full.
void registerTemporaryFile(const std::string& path);
void unregisterTemporaryFile(const std::string& path);

}  // namespace velmar::cli
