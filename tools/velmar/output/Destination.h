#pragma once

#include <memory>
#include <string>

#include "ByteSink.h"
#include "tessik/StreamAccess.h"
#include "velmar/ImageLocation.h"
#include "velmar/PluginLoader.h"

namespace velmar::cli {

// Where one output goes, and the step that makes it final:
// - "-": standard output, written at once;
// - a local path or local "file" URI: a temporary file next to it (AtomicOutput), renamed
//   over it by finish();
// - any other URI: a stream of the protocol plugin of its scheme, closed by finish(), which
//   for an upload is when the server takes the file or refuses it.
// Destroyed without finish(), it leaves the target as it was.
class Destination {
public:
    // tessik::Error when the target cannot be written (no protocol plugin for its scheme,
    // a folder in its place, no room for a temporary file).
    static std::unique_ptr<Destination> open(const velmar::PluginLoader& plugins,
                                             const std::string& target);
    virtual ~Destination() = default;

    // The bytes of the output.
    virtual ByteSink& bytes() = 0;
    virtual void finish() = 0;
};

}  // namespace velmar::cli
