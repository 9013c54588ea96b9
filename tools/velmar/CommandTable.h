#pragma once

#include <string>
#include <vector>

#include "ArgumentParser.h"
#include "Invocation.h"

namespace velmar::cli {

// One command of the tool: how it is called, what it accepts and what runs it. The
// handler returns the exit status (0, or 1 when it reported failures itself) and throws
// UsageError or any failure otherwise.
struct Command {
    std::string name;
    std::string summary;  // the line of the general help
    std::string usage;    // the command's own help
    std::vector<FlagSpec> flags;
    int (*handler)(const Invocation&);
};

// Every command, in the order of the help.
const std::vector<Command>& commandTable();
// The command called `name`; null when there is none.
const Command* findCommand(const std::string& name);
// The tool's help: its usage, the commands' summaries and where plugins come from.
std::string generalHelp();

}  // namespace velmar::cli
