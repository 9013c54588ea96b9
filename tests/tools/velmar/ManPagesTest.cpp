// The manual pages, made from the command table: a page per command that shows its usage and
// every option, a page for the tool that lists every command, all rendered by groff without a
// warning, and any text shown as it is written.
#include "docs/ManPages.h"

#include <gmock/gmock.h>

#include <fstream>

#include "ProcessRunner.h"
#include "TempDir.h"

using namespace velmar::test;
using ::testing::HasSubstr;
using velmar::cli::commandTable;
using velmar::cli::ManPage;

namespace {

const std::vector<ManPage>& pages() {
    static const std::vector<ManPage> made = velmar::cli::manPages("9.8.7", "/opt/v/plugins");
    return made;
}

// A page as groff's man macros render it for a terminal, as plain text, with every warning
// groff knows turned on (-ww).
ProcessResult render(const ManPage& page) {
    TempDir dir;
    const std::string file = dir.file(page.fileName);
    std::ofstream(file, std::ios::binary) << page.text;
    return runProcess({"groff", "-ww", "-man", "-Tutf8", "-P-cbou", file});
}

const ManPage& pageNamed(const std::string& fileName) {
    for (const auto& page : pages()) {
        if (page.fileName == fileName)
            return page;
    }
    throw std::runtime_error("no page " + fileName);
}

TEST(ManPages, EveryPageRendersWithoutAWarning) {
    ASSERT_EQ(pages().size(), commandTable().size() + 1);
    for (const auto& page : pages()) {
        SCOPED_TRACE(page.fileName);
        const auto shown = render(page);
        EXPECT_EQ(shown.status, 0);
        EXPECT_EQ(shown.err, "");
        EXPECT_THAT(shown.out, HasSubstr("velmar 9.8.7"));
    }
}

// Each option under its own name and its alias, and each usage line, as the command's --help
// shows them.
TEST(ManPages, EachCommandHasAPageWithItsUsageAndEveryOption) {
    for (const auto& command : commandTable()) {
        SCOPED_TRACE(command.name);
        const auto shown = render(pageNamed("velmar-" + command.name + ".1"));
        EXPECT_THAT(shown.out, HasSubstr("velmar-" + command.name + " - "));
        for (const auto& flag : command.flags) {
            EXPECT_THAT(shown.out, HasSubstr(flag.name));
            // The other spelling too, beside it ("-q, --quality") or after it ("(also
            // -lossless)").
            if (!flag.alias.empty()) {
                EXPECT_THAT(shown.out, HasSubstr(flag.alias));
            }
        }
        std::istringstream usage(command.usage);
        for (std::string line; std::getline(usage, line) && !line.empty();)
            EXPECT_THAT(shown.out, HasSubstr(line.substr(line.find("velmar "))));
    }
}

TEST(ManPages, TheToolsPageListsEveryCommandAndItsPage) {
    const auto shown = render(pageNamed("velmar.1"));
    EXPECT_THAT(shown.out, HasSubstr("velmar [--plugins DIR]... COMMAND [ARGS]"));
    EXPECT_THAT(shown.out, HasSubstr("VELMAR_PLUGIN_PATH"));
    EXPECT_THAT(shown.out, HasSubstr("/opt/v/plugins"));
    for (const auto& command : commandTable()) {
        EXPECT_THAT(shown.out, HasSubstr("velmar " + command.name));
        EXPECT_THAT(shown.out, HasSubstr("velmar-" + command.name + "(1)"));
    }
}

// Characters roff would read as its own (a line's first dot or quote, a backslash) and
// characters beyond ASCII come out as they were written; hyphens stay hyphens.
TEST(ManPages, TextIsShownAsItIsWritten) {
    const velmar::cli::Command command{"demo",
                                       "  demo X                     show what is written\n",
                                       "usage: velmar demo X\n\n"
                                       ".hidden as a request unless guarded\n\n"
                                       "'also a request\n\n"
                                       "a back\\slash and a naïve façade\n\n"
                                       "  -o OUT, --out-file=OUT  write \\fB here\n"
                                       "    .ppm  raw\n",
                                       {},
                                       nullptr};
    const auto shown = render(velmar::cli::commandManPage(command, "1.0"));
    EXPECT_EQ(shown.err, "");
    for (const char* text :
         {"velmar-demo - show what is written", "\n       .hidden as a request unless guarded\n",
          "\n       'also a request\n", "a back\\slash and a naïve façade",
          "\n       -o OUT, --out-file=OUT\n", "write \\fB here .ppm  raw"})
        EXPECT_THAT(shown.out, HasSubstr(text)) << text;
}

}  // namespace
