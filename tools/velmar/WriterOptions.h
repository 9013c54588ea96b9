#pragma once

#include <string>
#include <vector>

#include "ArgumentParser.h"
#include "velmar/OptionMap.h"

namespace velmar::cli {

// encode's encoder options, from one table: each option's spellings (the tool's, and cwebp's
// where it has one: "--near-lossless" and "-near_lossless"), what it takes, the writer key it
// sets and its line of help. The command's flags and help come from it.
std::vector<FlagSpec> encoderFlags();
std::string encoderOptionsHelp();

// The writer options of encode's command line, made as cwebp makes its configuration from
// the same flags: cwebp's defaults (lossy, quality 75, method 4); each --option KEY=VALUE,
// read as its key's kind (the writer checks its range); then the encoder options in the
// order given, over them: --preset resets the encoder options before it (but the quality and
// --no-alpha), --near-lossless makes the coding lossless, --qrange keeps its bounds within 0
// to 100, --lossless-preset is applied last and only where neither --quality nor --method is
// given, and --size or --psnr without --pass (or with --pass 1) take 6 passes. A value that is
// malformed or out of its range, an unknown key, a value of the wrong kind, are UsageErrors.
velmar::OptionMap writerOptions(const ParsedArguments& args);

// Whether the command line sets anything of the coding: an encoder option or --option.
bool asksForCoding(const ParsedArguments& args);

}  // namespace velmar::cli
