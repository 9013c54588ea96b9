// velmar plugins: the plugins the tool loaded, and the libraries it refused.
#include <algorithm>
#include <iostream>

#include "Commands.h"
#include "UsageError.h"
#include "output/StandardOutput.h"

namespace velmar::cli {

namespace {

// Joins the items with ", " and puts no separator before the first, so an empty list gives an
// empty string and ["a", "b"] gives "a, b".
std::string joined(const std::vector<std::string>& items) {
    std::string out;
    for (const auto& item : items)
        out += (out.empty() ? "" : ", ") + item;
    return out;
}

// Copies any container of strings into a vector and sorts it by byte order, so the listing keeps
// the same order whatever order the container holds.
template <typename Container>
std::vector<std::string> sorted(const Container& items) {
    std::vector<std::string> out(items.begin(), items.end());
    std::sort(out.begin(), out.end());
    return out;
}

std::string describe(const velmar::PluginLibrary& library) {
    // The name and version come from the extractor if there is one, else the writer, else the
    // protocol part; at least one of the three must be set.
    const velmar::Plugin* identity =
        library.extractor ? static_cast<const velmar::Plugin*>(library.extractor.get())
        : library.writer  ? static_cast<const velmar::Plugin*>(library.writer.get())
                          : library.protocol.get();
    std::string text = identity->name() + " " + identity->version().toString() + "\n";
    // The format details come from the extractor if there is one, else from the writer; a library
    // that has only a protocol part gets null here and prints no format lines.
    const velmar::FormatPlugin* format =
        library.extractor ? static_cast<const velmar::FormatPlugin*>(library.extractor.get())
                          : library.writer.get();
    if (format != nullptr) {
        std::vector<std::string> extensions;
        // Keys of extensions() are shown with a leading dot, so "png" is listed as ".png".
        for (const auto& [extension, name] : format->extensions())
            extensions.push_back("." + extension);
        text += "  formats:    " + joined(sorted(format->formats())) + " (" +
                joined(sorted(extensions)) + ")\n";
        text += std::string("  reads:      ") + (library.extractor ? "yes" : "no") + "\n";
        text += std::string("  writes:     ") + (library.writer ? "yes" : "no") + "\n";
    }
    if (library.protocol)
        text += "  schemes:    " + joined(sorted(library.protocol->schemes())) + "\n";
    return text + "  library:    " + library.path + "\n";
}

}  // namespace

int runPlugins(const Invocation& invocation) {
    if (!invocation.args.positional().empty())
        throw UsageError("plugins takes no arguments");
    // Loading comes before errors() and libraries() are read below.
    invocation.plugins.loadAll();
    // Refused libraries go to standard error, so standard output holds only the descriptions.
    for (const auto& error : invocation.plugins.errors())
        std::cerr << "velmar: skipped: " << error << "\n";
    std::string text;
    for (const auto& library : invocation.plugins.libraries())
        text += describe(*library);
    printOut(text);
    return 0;
}

}  // namespace velmar::cli
