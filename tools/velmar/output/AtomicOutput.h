#pragma once

#include <sys/types.h>

#include <string>

namespace velmar::cli {

// A temporary file next to a target file, renamed over it by commit() and removed
// otherwise (also when SIGINT, SIGTERM or SIGHUP ends the tool), so that a failed or
// interrupted write never damages what was at the target.
//
// A target that is a symbolic link is written through: the file it leads to is replaced and
// the link stays. The result keeps the mode of the file it replaces; a new file gets the
// mode the umask leaves of 0666, as a file created in place would.
class AtomicOutput {
public:
    // tessik::Error when the target is a folder or another non-regular file, or when no
    // file can be created next to it.
    explicit AtomicOutput(const std::string& target);
    ~AtomicOutput();
    AtomicOutput(const AtomicOutput&) = delete;
    AtomicOutput& operator=(const AtomicOutput&) = delete;

    const std::string& temporaryPath() const { return m_temporary; }
    // The file that commit() replaces: the target, or the file its links lead to.
    const std::string& finalPath() const { return m_final; }
    void commit();

private:
    std::string m_target;
    std::string m_final;
    std::string m_temporary;
    bool m_committed = false;
};

}  // namespace velmar::cli
