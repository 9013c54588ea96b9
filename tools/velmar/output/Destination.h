#pragma once

#include <memory>
#include <string>

#include "tessik/StreamAccess.h"
#include "velmar/PluginLoader.h"

namespace velmar::cli {

// Where one output goes, and the step that makes it final:
// - "-": standard output, written at once;
// - a local path or local "file" URI: a temporary file next to it (AtomicOutput), renamed
//   over it by finish();
// - any other URI: a stream of the protocol plugin of its scheme, closed by finish(), which
//   for an upload is when the server takes the file or refuses it.
// Destroyed without finish(), it leaves the target as it was. A failure to write names the
// target and the system's reason, never the temporary file.
class Destination {
public:
    // tessik::Error when the target cannot be written (no protocol plugin for its scheme,
    // a folder in its place, no room for a temporary file).
    static std::unique_ptr<Destination> open(const velmar::PluginLoader& plugins,
                                             const std::string& target);
    virtual ~Destination() = default;

    // The stream of the output's bytes.
    virtual std::shared_ptr<tessik::StreamAccess> stream() = 0;
    virtual void finish() = 0;
};

}  // namespace velmar::cli
