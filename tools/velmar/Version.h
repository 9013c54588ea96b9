#pragma once

#include "velmar/PluginLoader.h"

namespace velmar::cli {

// velmar --version: the tool's version on the first line, then each library the plugins run
// with as it reports itself at run time ("libwebp 1.2.4"), one a line, in the order of the
// plugins. Loads every plugin; the libraries it refuses are reported on standard error.
int printVersion(const velmar::PluginLoader& plugins);

}  // namespace velmar::cli
