#pragma once

#include <string>

namespace velmar::cli {

// The tool's completion for bash, made from the command table: a function _velmar, bound to
// the command velmar, that completes the command names (after the tool's own options and
// after "help"), each command's options and aliases, and the values of an option that takes
// one of a few words (FlagSpec::values), given as the next word or after "=". Where it offers
// nothing (a path, a number), bash completes file names. std::logic_error for a name or
// value that could not stand in a shell word unquoted.
std::string bashCompletion();

}  // namespace velmar::cli
