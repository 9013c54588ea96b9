// velmar ls: the files a pattern matches, as URIs, through the protocol plugin of its scheme.
#include <fmt/format.h>
#include <algorithm>
#include <filesystem>

#include "Commands.h"
#include "Failure.h"
#include "UsageError.h"
#include "output/StandardOutput.h"
#include "tessik/Error.h"
#include "velmar/ImageLocation.h"
#include "velmar/ImageOpening.h"

namespace velmar::cli {

namespace {

std::vector<std::string> listing(const velmar::PluginLoader& plugins, const std::string& text,
                                 const std::string& host) {
    const velmar::ImageLocation pattern(text);
    const std::string scheme = pattern.isUri() ? pattern.scheme() : "file";
    const auto protocol = velmar::requireProtocol(plugins, scheme);
    std::string path = pattern.path();
    // A bare name pattern ("*.webp") lists the working folder.
    if (!pattern.isUri() && path.find('/') == std::string::npos)
        path = (std::filesystem::current_path() / path).string();
    const auto uris = protocol->list(host, path);
    std::vector<std::string> sorted(uris.begin(), uris.end());
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

}  // namespace

int runLs(const Invocation& invocation) {
    const auto& args = invocation.args;
    if (args.positional().size() != 1)
        throw UsageError("ls needs one PATTERN");
    const std::string& pattern = args.positional()[0];
    std::string text;
    for (const auto& uri : about(pattern, [&] {
             return listing(invocation.plugins, pattern, args.value("--host").value_or(""));
         })) {
        text += uri + "\n";
    }
    printOut(text);
    return 0;
}

}  // namespace velmar::cli
