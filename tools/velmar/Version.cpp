/*
 * Loads every plugin, writes the refused ones to standard error, then prints the tool's version
 * and each plugin library's name and version, one a line.
 */
#include "Version.h"

#include <iostream>
#include <string>

#include "output/StandardOutput.h"

namespace velmar::cli {

int printVersion(const velmar::PluginLoader& plugins) {
    plugins.loadAll();
    for (const auto& error : plugins.errors())
        std::cerr << "velmar: skipped: " << error << "\n";
    std::string text = "velmar " VELMAR_VERSION "\n";
    for (const auto& library : plugins.libraryVersions())
        text += library.name + " " + library.version + "\n";
    printOut(text);
    return 0;
}

}  // namespace velmar::cli
