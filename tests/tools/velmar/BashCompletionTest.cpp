// The bash completion, made from the command table, run by bash as bash runs it when Tab is
// pressed: the function it binds, called with the words typed so far.
#include "docs/BashCompletion.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "CommandTable.h"
#include "ProcessRunner.h"
#include "TempDir.h"

using namespace velmar::test;
using velmar::cli::commandTable;

namespace {

// SetUp writes the generated script into a fresh TempDir for each test, and complete runs a new
// bash on it for each set of typed words.
class BashCompletion : public ::testing::Test {
protected:
    void SetUp() override {
        // Opened binary so the script's bytes, line ends included, are written unchanged.
        std::ofstream(script, std::ios::binary) << velmar::cli::bashCompletion();
    }

    // What completing the last of `words` offers, sorted.
    std::vector<std::string> complete(const std::vector<std::string>& words) const {
        // In bash -c, $0 is "bash" and $1 the script: it is sourced (exit 9 on failure), shifted
        // off so "$@" is the typed words, which become COMP_WORDS with COMP_CWORD at the last;
        // _velmar runs (exit 8 on failure) and COMPREPLY is printed one per line, so a non-zero
        // status tells which step failed.
        std::vector<std::string> argv = {
            "bash", "-c",
            "source \"$1\" || exit 9; shift; COMP_WORDS=(\"$@\"); "
            "COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _velmar || exit 8; "
            "printf '%s\\n' \"${COMPREPLY[@]}\"",
            "bash", script};
        argv.insert(argv.end(), words.begin(), words.end());
        const auto run = runProcess(argv);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        // Empty lines are dropped, so no offer gives an empty vector; sorting makes the comparison
        // ignore the order the function fills COMPREPLY in.
        std::vector<std::string> offered;
        std::istringstream lines(run.out);
        for (std::string line; std::getline(lines, line);) {
            if (!line.empty())
                offered.push_back(line);
        }
        std::sort(offered.begin(), offered.end());
        return offered;
    }

    TempDir dir;
    // Declared after dir, so dir is built first, as members are initialised in the order they are
    // declared.
    const std::string script = dir.file("velmar");
};

using Words = std::vector<std::string>;

TEST_F(BashCompletion, CompletesCommandsOptionsAndValues) {
    struct Case {
        Words typed;
        Words offered;
    };
    // bash splits "--to=w" at "=" into separate words, so "=" appears as a word of its own;
    // --plugins takes a folder, so "/some/dir" is passed over before the command word; a number, a
    // path or an unknown command offers nothing.
    const Case cases[] = {
        {{"velmar", "enc"}, {"encode"}},
        {{"velmar", "-"}, {"--help", "--plugins", "--version", "-h"}},
        {{"velmar", "--plugins", "/some/dir", "de"}, {"decode"}},
        {{"velmar", "--plugins", "=", "/some/dir", "p"}, {"plugins"}},
        {{"velmar", "help", "in"}, {"info"}},
        {{"velmar", "help", "info", ""}, {}},
        {{"velmar", "encode", "--qu"}, {"--quality", "--quiet"}},
        {{"velmar", "decode", "in.webp", "--to", "p"}, {"pam", "pgm", "png", "ppm"}},
        {{"velmar", "decode", "in.webp", "--to", "=", "w"}, {"webp"}},  // --to=w
        {{"velmar", "encode", "--to", "="}, {"webp"}},                  // --to=
        {{"velmar", "encode", "-q", ""}, {}},  // a number: nothing to offer
        {{"velmar", "info", "photo"}, {}},     // a path: bash completes file names
        {{"velmar", "unknown-command", "-"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.typed));
        EXPECT_EQ(complete(c.typed), c.offered);
    }
}

// An empty word after the program name offers "help" and the name of each command in commandTable.
TEST_F(BashCompletion, OffersEveryCommandAndHelp) {
    Words expected = {"help"};
    for (const auto& command : commandTable())
        expected.push_back(command.name);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(complete({"velmar", ""}), expected);
}

// Each option of each command under both its spellings, and each word an option's value may
// be, as the table has them.
TEST_F(BashCompletion, OffersEachCommandsOptionsAndTheirValues) {
    // For each command, "-" must offer --help, -h and each flag's name and alias; a flag with a
    // list of values must offer that list, sorted, after its name and after its alias.
    for (const auto& command : commandTable()) {
        SCOPED_TRACE(command.name);
        Words options = {"--help", "-h"};
        for (const auto& flag : command.flags) {
            options.push_back(flag.name);
            if (!flag.alias.empty())
                options.push_back(flag.alias);
            if (!flag.values.empty()) {
                Words values = flag.values;
                std::sort(values.begin(), values.end());
                EXPECT_EQ(complete({"velmar", command.name, flag.name, ""}), values);
                if (!flag.alias.empty()) {
                    EXPECT_EQ(complete({"velmar", command.name, flag.alias, ""}), values);
                }
            }
        }
        std::sort(options.begin(), options.end());
        EXPECT_EQ(complete({"velmar", command.name, "-"}), options);
    }
}

TEST_F(BashCompletion, CompletesThePluginFolderAsAFolder) {
    // A folder and a file both start with "plug", and only the folder is offered.
    std::filesystem::create_directories(dir.path() / "plugins-a");
    writeBytes(dir.file("plugins-file"), {1});
    EXPECT_EQ(complete({"velmar", "--plugins", dir.file("plug")}), Words{dir.file("plugins-a")});
}

}  // namespace
