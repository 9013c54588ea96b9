#pragma once

#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "ProcessRunner.h"

namespace velmar::test {

// The file of a plugin library the build made, by its CMake target name ("velmar-PNG"): in
// the build's plugin folder, named as the build names it (a debug build adds "d").
inline std::string pluginPath(const std::string& target) {
    return std::string(VELMAR_PLUGIN_DIR) + "/lib" + target + VELMAR_PLUGIN_FILE_SUFFIX;
}

// One entry of a library's dynamic symbol table: its type letter (nm's) and name.
struct DynamicSymbol {
    char type;
    std::string name;
    bool operator==(const DynamicSymbol&) const = default;
};

// The symbols a shared library defines in its dynamic symbol table (nm -D --defined-only).
inline std::vector<DynamicSymbol> definedDynamicSymbols(const std::string& library) {
    const ProcessResult nm = runProcess({"nm", "-D", "--defined-only", library});
    if (nm.status != 0)
        throw std::runtime_error("nm failed on " + library + ": " + nm.err);
    std::vector<DynamicSymbol> symbols;
    std::istringstream lines(nm.out);
    std::string value, type, name;
    while (lines >> value >> type >> name)
        symbols.push_back({type.at(0), name});
    return symbols;
}

// True when the library's dynamic symbol table has `symbol` as initialised data.
inline bool exportsDataSymbol(const std::string& library, const std::string& symbol) {
    for (const auto& defined : definedDynamicSymbols(library)) {
        if (defined.name == symbol)
            return defined.type == 'D';
    }
    return false;
}

}  // namespace velmar::test
