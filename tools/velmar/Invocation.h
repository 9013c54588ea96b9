#pragma once

#include "ArgumentParser.h"
#include "velmar/PluginLoader.h"

namespace velmar::cli {

// What a command's handler works with: the plugins the tool loaded and its arguments.
struct Invocation {
    const velmar::PluginLoader& plugins;
    const ParsedArguments& args;
};

}  // namespace velmar::cli
