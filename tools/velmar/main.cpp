// velmar: read, write and list images through the velmar plugins, as a host does. This file
// finds the plugins, looks the command up and turns failures into exit statuses: 1 for a
// failure, 2 for a mistake in the command line.
#include <algorithm>
#include <iostream>
#include <new>

#include "CommandTable.h"
#include "PluginFolders.h"
#include "UsageError.h"
#include "Version.h"
#include "output/StandardOutput.h"
#include "output/TemporaryFiles.h"

namespace velmar::cli {
namespace {

int run(std::vector<std::string> args) {
    std::vector<std::string> pluginOptions;
    // Only "--plugins FOLDER" pairs before the command are taken, in order. "--plugins a --plugins
    // b read x" leaves {a, b} and {read, x}.
    while (!args.empty() && args[0] == "--plugins") {
        if (args.size() < 2)
            throw UsageError("--plugins needs a folder");
        pluginOptions.push_back(args[1]);
        args.erase(args.begin(), args.begin() + 2);
    }
    // With no command, general help goes to standard error with status 2, as for a command-line
    // mistake.
    if (args.empty()) {
        std::cerr << generalHelp();
        return 2;
    }
    // "help" alone is general help; "help CMD" is handled below.
    if (args[0] == "--help" || args[0] == "-h" || (args[0] == "help" && args.size() == 1)) {
        printOut(generalHelp());
        return 0;
    }
    // Plugins are loaded here only because printVersion reports them.
    if (args[0] == "--version") {
        velmar::PluginLoader plugins;
        loadPlugins(plugins, pluginFolders(pluginOptions));
        return printVersion(plugins);
    }
    const bool helpFor = args[0] == "help";
    // Here "help" is never alone (that case returned above), so args[1] exists.
    const std::string name = helpFor ? args[1] : args[0];
    const Command* command = findCommand(name);
    if (command == nullptr)
        throw UsageError("unknown command " + name);
    args.erase(args.begin(), args.begin() + (helpFor ? 2 : 1));
    const auto asksHelp = [](const std::string& arg) { return arg == "--help" || arg == "-h"; };
    // A help flag anywhere among the command's arguments prints its usage without parsing them or
    // loading plugins.
    if (helpFor || std::any_of(args.begin(), args.end(), asksHelp)) {
        printOut(command->usage);
        return 0;
    }
    // Arguments are parsed before plugins load, so a command-line mistake is reported without the
    // cost of loading them.
    const ParsedArguments parsed = parseArguments(args, command->flags);
    velmar::PluginLoader plugins;
    loadPlugins(plugins, pluginFolders(pluginOptions));
    return command->handler({plugins, parsed});
}

}  // namespace
}  // namespace velmar::cli

int main(int argc, char** argv) {
    // Installed before any command runs, so every temporary output file made later is removed on
    // SIGINT, SIGTERM or SIGHUP.
    velmar::cli::installTemporaryFileCleanup();
    try {
        return velmar::cli::run({argv + 1, argv + argc});
    } catch (const velmar::cli::UsageError& error) {
        std::cerr << "velmar: " << error.what() << "\nTry 'velmar --help'.\n";
        return 2;
    } catch (const std::bad_alloc&) {
        std::cerr << "velmar: not enough memory\n";
        return 1;
    } catch (const std::exception& error) {
        std::cerr << "velmar: " << error.what() << "\n";
        return 1;
    }
}
