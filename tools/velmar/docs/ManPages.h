#pragma once

#include <string>
#include <vector>

#include "CommandTable.h"

namespace velmar::cli {

// A manual page: its file name ("velmar-encode.1") and its text in the man macros of roff.
struct ManPage {
    std::string fileName;
    std::string text;
};

// The tool's manual pages, made from the command table and the general help, the texts
// --help prints, so that the two say the same: velmar(1) (the synopsis, each command, the
// tool's options) and a page per command, velmar-NAME(1) (the command's usage text, its
// options as a list). `version` goes in the pages' footer; `pluginFolder`, the plugin folder
// of the install, in velmar(1)'s FILES.
std::vector<ManPage> manPages(const std::string& version, const std::string& pluginFolder);

// The page of one command.
ManPage commandManPage(const Command& command, const std::string& version);

// `text` as roff input that shows it as it is: backslashes, hyphens and characters beyond
// ASCII escaped, a line that would start with a control character ("." or "'") guarded.
std::string roffText(const std::string& text);

}  // namespace velmar::cli
