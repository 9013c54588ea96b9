#pragma once

#include "ArgumentParser.h"
#include "velmar/OptionMap.h"

namespace velmar::cli {

// The writer options of encode's command line: each --option KEY=VALUE, read as its key's
// kind (lossless, alpha_compression, webp.exact and webp.threads true/false or 1/0, quality a
// number, method and alpha_quality integers), then --lossy, --quality, --method,
// --alpha-quality, --no-alpha-compression, --exact (webp.exact) and --threads (webp.threads),
// which take precedence. An unknown key or a value
// of the wrong kind is a UsageError: the writer itself ignores keys it does not know.
velmar::OptionMap writerOptions(const ParsedArguments& args);

}  // namespace velmar::cli
