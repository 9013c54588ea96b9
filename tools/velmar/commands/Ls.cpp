// velmar ls: the files a pattern matches, as URIs, through the protocol plugin of its scheme.

#include "Commands.h"
#include "Failure.h"
#include "UsageError.h"
#include "input/InputList.h"
#include "output/StandardOutput.h"

namespace velmar::cli {

int runLs(const Invocation& invocation) {
    const auto& args = invocation.args;
    if (args.positional().size() != 1)
        throw UsageError("ls needs one PATTERN");
    const std::string& pattern = args.positional()[0];
    std::string text;
    for (const auto& uri : about(pattern, [&] {
             return listMatches(invocation.plugins, pattern, args.value("--host").value_or(""));
         })) {
        text += uri + "\n";
    }
    printOut(text);
    return 0;
}

}  // namespace velmar::cli
