// velmar-docs OUTDIR VERSION PLUGIN_FOLDER: writes the tool's manual pages (OUTDIR/man1/*.1)
// and its bash completion (OUTDIR/bash-completion/velmar), made from the command table the
// tool's --help texts come from. Run at build time; the pages of commands that are gone are
// removed.
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "docs/BashCompletion.h"
#include "docs/ManPages.h"

namespace {

void writeFile(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: velmar-docs OUTDIR VERSION PLUGIN_FOLDER\n";
        return 2;
    }
    try {
        const std::filesystem::path out = argv[1];
        const std::filesystem::path man = out / "man1";
        const std::filesystem::path completion = out / "bash-completion";
        std::filesystem::remove_all(man);
        std::filesystem::create_directories(man);
        std::filesystem::create_directories(completion);
        for (const auto& page : velmar::cli::manPages(argv[2], argv[3]))
            writeFile(man / page.fileName, page.text);
        writeFile(completion / "velmar", velmar::cli::bashCompletion());
        return 0;
    } catch (const std::exception& error) {
        std::cerr << "velmar-docs: " << error.what() << "\n";
        return 1;
    }
}
