#include "ManPages.h"

#include <fmt/format.h>

#include <cctype>
#include <cstdint>
#include <stdexcept>
#include <string_view>

namespace velmar::cli {

namespace {

std::vector<std::string> linesOf(std::string_view text) {
    std::vector<std::string> lines;
    while (!text.empty()) {
        const auto end = text.find('\n');
        lines.emplace_back(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    }
    return lines;
}

std::string trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(' ');
    return std::string(text.substr(first, last - first + 1));
}

std::size_t indentOf(std::string_view line) {
    const auto first = line.find_first_not_of(' ');
    return first == std::string_view::npos ? line.size() : first;
}

// The code point of the UTF-8 sequence at text[i], advancing i past it; U+FFFD for a byte
// that starts no valid sequence.
std::uint32_t nextCodePoint(std::string_view text, std::size_t& i) {
    const auto byte = static_cast<unsigned char>(text[i++]);
    const int length = byte >= 0xf0 && byte < 0xf8 ? 4 : byte >= 0xe0 ? 3 : byte >= 0xc0 ? 2 : 0;
    if (length == 0)
        return 0xfffd;
    std::uint32_t code = byte & (0x7f >> length);
    for (int k = 1; k < length; ++k) {
        if (i >= text.size() || (static_cast<unsigned char>(text[i]) & 0xc0) != 0x80)
            return 0xfffd;
        code = (code << 6) | (static_cast<unsigned char>(text[i++]) & 0x3f);
    }
    return code;
}

// An option of the usage text: "  -q, --quality Q         0 to 100 (default 60)", the term
// at the second column, its description after a gap of two spaces or more.
bool isOptionLine(std::string_view line) {
    return line.size() > 3 && line.substr(0, 3) == "  -" && line[3] != ' ';
}

// A summary line of the general help, "  encode IN... OUT [options]   encode pictures ...":
// the command's synopsis and what it does (the description may go on in further lines).
struct SummaryParts {
    std::string synopsis;
    std::string description;
};

SummaryParts splitSummary(const std::string& summary) {
    SummaryParts parts;
    const auto lines = linesOf(summary);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string text = trimmed(lines[i]);
        if (i == 0) {
            const auto gap = text.find("  ");
            parts.synopsis = trimmed(text.substr(0, gap));
            if (gap == std::string::npos)
                continue;
            text = trimmed(text.substr(gap));
        }
        if (!text.empty())
            parts.description += (parts.description.empty() ? "" : " ") + text;
    }
    return parts;
}

// Renders help text as the body of a page: lines that start at the margin are filled into
// paragraphs, options become a tagged list, other indented lines (tables, examples) keep
// their layout, and an empty line starts a new paragraph.
class BodyWriter {
public:
    std::string render(const std::string& text) {
        for (const auto& line : linesOf(text))
            add(line);
        close();
        return m_out;
    }

private:
    enum class Mode { None, Text, Options, Preformatted };

    void add(const std::string& line) {
        if (trimmed(line).empty()) {
            close();
        } else if (isOptionLine(line)) {
            enter(Mode::Options);
            const auto gap = line.find("  ", 2);
            m_out += ".TP\n\\fB" + roffText(trimmed(line.substr(2, gap - 2))) + "\\fR\n";
            if (gap != std::string::npos)
                m_out += roffText(trimmed(line.substr(gap))) + "\n";
        } else if (m_mode == Mode::Options && indentOf(line) >= 4) {
            m_out += roffText(trimmed(line)) + "\n";  // the option's description goes on
        } else if (line[0] == ' ') {
            enter(Mode::Preformatted);
            m_out += roffText(line) + "\n";
        } else {
            enter(Mode::Text);
            m_out += roffText(trimmed(line)) + "\n";
        }
    }

    // Starts a block of this kind unless one is open: a new paragraph (but at the top).
    void enter(Mode mode) {
        if (m_mode == mode)
            return;
        close();
        if (!m_out.empty())
            m_out += ".PP\n";
        if (mode == Mode::Preformatted)
            m_out += ".nf\n";
        m_mode = mode;
    }

    void close() {
        if (m_mode == Mode::Preformatted)
            m_out += ".fi\n";
        m_mode = Mode::None;
    }

    std::string m_out;
    Mode m_mode = Mode::None;
};

std::string header(const std::string& title, const std::string& version) {
    std::string upper = title;
    for (auto& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // No hyphenation (an option broken across two lines could not be copied) and lines
    // aligned on the left only, so that the words keep the spaces they were written with.
    return fmt::format(".TH {} 1 \"\" \"velmar {}\" \"User Commands\"\n.nh\n.ad l\n",
                       roffText(upper), roffText(version));
}

// "velmar encode IN OUT [options]" in a synopsis: the program and the command in bold.
std::string synopsisLine(const std::string& line, const std::string& command) {
    const std::string program = command.empty() ? "velmar" : "velmar " + command;
    if (line.rfind(program, 0) != 0)
        return roffText(line) + "\n";
    return "\\fB" + roffText(program) + "\\fR" + roffText(line.substr(program.size())) + "\n";
}

std::string seeAlso(const std::vector<std::string>& pages) {
    std::string text = ".SH SEE ALSO\n";
    for (std::size_t i = 0; i < pages.size(); ++i)
        text += ".BR " + roffText(pages[i]) + " (1)" + (i + 1 < pages.size() ? "," : "") + "\n";
    return text;
}

ManPage toolManPage(const std::string& version, const std::string& pluginFolder) {
    // The general help: its usage line, the commands' summaries, then notes.
    const std::string help = generalHelp();
    std::string summaries;
    for (const auto& command : commandTable())
        summaries += command.summary;
    const auto at = help.find(summaries);
    if (at == std::string::npos || help.rfind("usage: ", 0) != 0)
        throw std::logic_error("the general help no longer holds the commands' summaries");
    const std::string usage = trimmed(linesOf(help).front().substr(7));

    std::string page = header("velmar", version);
    page += ".SH NAME\nvelmar \\- read, write and list images through the velmar plugins\n";
    page += ".SH SYNOPSIS\n.nf\n" + synopsisLine(usage, "") +
            synopsisLine("velmar help COMMAND", "") +
            synopsisLine("velmar --help | --version", "") + ".fi\n";
    page += ".SH DESCRIPTION\n" + BodyWriter().render(help.substr(at + summaries.size()));
    page += ".SH COMMANDS\n";
    std::vector<std::string> pages;
    for (const auto& command : commandTable()) {
        const SummaryParts parts = splitSummary(command.summary);
        const std::string pageName = "velmar-" + command.name;
        page += ".TP\n" + synopsisLine("velmar " + parts.synopsis, command.name) +
                roffText(parts.description) + "; see\n.BR " + roffText(pageName) + " (1).\n";
        pages.push_back(pageName);
    }
    page +=
        ".SH OPTIONS\n"
        ".TP\n\\fB\\-\\-plugins\\fR \\fIDIR\\fR\n"
        "Load plugins from \\fIDIR\\fR too; given before the command, as often as needed.\n"
        ".TP\n\\fB\\-h\\fR, \\fB\\-\\-help\\fR\n"
        "The general help; \\fBvelmar help\\fR \\fICOMMAND\\fR or \\fICOMMAND\\fR "
        "\\fB\\-\\-help\\fR: a command's.\n"
        ".TP\n\\fB\\-\\-version\\fR\n"
        "The tool's version, then the version of each library its plugins run with, as the\n"
        "library reports it at run time.\n"
        ".SH EXIT STATUS\n"
        "0 when the whole, right result is where it was asked for; 1 for a failure; 2 for a\n"
        "mistake in the command line, found before any work.\n"
        ".SH ENVIRONMENT\n"
        ".TP\n.B VELMAR_PLUGIN_PATH\n"
        "Folders, separated by \":\", to load plugins from after the tool's own.\n"
        ".SH FILES\n"
        ".TP\n" +
        roffText(pluginFolder) +
        "\n"
        "The plugin folder of the install, found from the tool's own location.\n";
    page += seeAlso(pages);
    return {"velmar.1", page};
}

}  // namespace

std::string roffText(const std::string& text) {
    std::string out;
    bool lineStart = true;
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (lineStart && (c == '.' || c == '\''))
            out += "\\&";
        lineStart = c == '\n';
        if (static_cast<unsigned char>(c) >= 0x80) {
            out += fmt::format("\\[u{:04X}]", nextCodePoint(text, i));
            continue;
        }
        if (c == '\\')
            out += "\\e";
        else if (c == '-')
            out += "\\-";
        else
            out += c;
        ++i;
    }
    return out;
}

ManPage commandManPage(const Command& command, const std::string& version) {
    const std::string pageName = "velmar-" + command.name;
    const auto lines = linesOf(command.usage);
    // The usage lines ("usage: velmar encode IN OUT [options]" and the lines under it), then
    // the text.
    std::string synopsis;
    std::size_t body = 0;
    for (; body < lines.size(); ++body) {
        const std::string& line = lines[body];
        if (line.rfind("usage: ", 0) == 0)
            synopsis += synopsisLine(trimmed(line.substr(7)), command.name);
        else if (!synopsis.empty() && indentOf(line) == 7 && line.size() > 7)
            synopsis += synopsisLine(trimmed(line), command.name);
        else
            break;
    }
    std::string rest;
    for (std::size_t i = body; i < lines.size(); ++i)
        rest += lines[i] + "\n";

    std::string page = header(pageName, version);
    page += ".SH NAME\n" + roffText(pageName) + " \\- " +
            roffText(splitSummary(command.summary).description) + "\n";
    if (!synopsis.empty())
        page += ".SH SYNOPSIS\n.nf\n" + synopsis + ".fi\n";
    page += ".SH DESCRIPTION\n" + BodyWriter().render(rest);
    page += seeAlso({"velmar"});
    return {pageName + ".1", page};
}

std::vector<ManPage> manPages(const std::string& version, const std::string& pluginFolder) {
    std::vector<ManPage> pages = {toolManPage(version, pluginFolder)};
    for (const auto& command : commandTable())
        pages.push_back(commandManPage(command, version));
    return pages;
}

}  // namespace velmar::cli
