/*
 * Builds the bash completion script as one string from the command table. A fixed head finds the
 * command word, skipping --plugins and its value. commandArm then adds one case arm per command,
 * and a fixed tail passes $words to compgen. Every command name, option and value goes through
 * word(), which throws for anything bash would split or need quoted. That check is what lets the
 * names sit unquoted inside single-quoted word lists and case patterns.
 */
#include "BashCompletion.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "CommandTable.h"

namespace velmar::cli {

namespace {

// A name or value that bash reads as one word and that compgen matches as written.
const std::string& word(const std::string& text) {
    // Letters, digits and ._,+=:/- are the only characters allowed: "--to" and "png" pass, while
    // "a b", "it's" and the empty string throw.
    const auto plain = [](unsigned char c) {
        return std::isalnum(c) ||
               std::string_view("._,+=:/-").find(static_cast<char>(c)) != std::string_view::npos;
    };
    if (text.empty() || !std::all_of(text.begin(), text.end(), plain))
        throw std::logic_error("cannot complete '" + text + "' as one shell word");
    // Returns a reference to its own argument, so the result stays valid only as long as the
    // caller's string does.
    return text;
}

// Checks each item with word() before adding it; "|" as the separator builds a case pattern, " "
// builds a compgen word list.
std::string joined(const std::vector<std::string>& words, const char* separator) {
    std::string out;
    for (const auto& item : words)
        out += (out.empty() ? "" : separator) + word(item);
    return out;
}

// The case arm of one command: the values of its options, then its options.
std::string commandArm(const Command& command) {
    std::vector<std::string> options;
    std::string valueArms;
    std::vector<std::string> freeValues;  // options whose value is a path, a number...
    for (const auto& flag : command.flags) {
        // The name and the alias of a flag are both offered and both matched in $prev, so "-q"
        // completes the same as "--quality".
        std::vector<std::string> spellings = {flag.name};
        if (!flag.alias.empty())
            spellings.push_back(flag.alias);
        options.insert(options.end(), spellings.begin(), spellings.end());
        if (!flag.takesValue)
            continue;
        // An option that takes a free value (a path, a number) joins one shared arm that returns
        // with COMPREPLY empty. bash then falls back to file names through "-o default".
        if (flag.values.empty())
            freeValues.insert(freeValues.end(), spellings.begin(), spellings.end());
        else
            valueArms += "            " + joined(spellings, "|") + ") words='" +
                         joined(flag.values, " ") + "' ;;\n";
    }
    // Every command accepts --help and -h, so both are added even though the table does not list
    // them.
    options.insert(options.end(), {"--help", "-h"});
    std::string arm = "        " + word(command.name) + ")\n            case $prev in\n";
    arm += valueArms;
    if (!freeValues.empty())
        arm += "            " + joined(freeValues, "|") + ") return 0 ;;\n";
    // Options are offered only when the current word starts with "-"; otherwise words stays empty
    // and bash completes file names.
    arm += "            *) [[ $cur == -* ]] && words='" + joined(options, " ") + "' ;;\n";
    return arm + "            esac ;;\n";
}

}  // namespace

std::string bashCompletion() {
    std::vector<std::string> names;
    for (const auto& command : commandTable())
        names.push_back(command.name);
    const std::string commands = joined(names, " ");

    // Trace of the head's loop for "velmar --plugins d encode -": at i=1 --plugins moves i to 2,
    // the loop's i++ gives 3, and "encode" becomes the command.
    std::string script =
        "# bash completion for velmar: its commands, their options and the values of those\n"
        "# that take one of a few words. Made from the tool's command table when it was built.\n"
        "_velmar() {\n"
        "    local cur=${COMP_WORDS[COMP_CWORD]} prev= command= words= i\n"
        "    ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}\n"
        "    # bash breaks \"--to=png\" at \"=\": the value is completed as after \"--to\".\n"
        "    if [[ $cur == = ]]; then\n"
        "        cur=\n"
        "    elif [[ $prev == = ]] && ((COMP_CWORD > 1)); then\n"
        "        prev=${COMP_WORDS[COMP_CWORD - 2]}\n"
        "    fi\n"
        "    COMPREPLY=()\n"
        "    # The command: the first word that is not the tool's own option.\n"
        "    for ((i = 1; i < COMP_CWORD; i++)); do\n"
        "        case ${COMP_WORDS[i]} in\n"
        "        --plugins)\n"
        "            [[ ${COMP_WORDS[i + 1]} == = ]] && i=$((i + 1))\n"
        "            i=$((i + 1)) ;;\n"
        "        -*) ;;\n"
        "        *) command=${COMP_WORDS[i]}; break ;;\n"
        "        esac\n"
        "    done\n"
        "    case $command in\n"
        "    '')\n"
        "        case $prev in\n"
        "        --plugins) COMPREPLY=($(compgen -d -- \"$cur\")); return 0 ;;\n"
        "        esac\n"
        "        if [[ $cur == -* ]]; then\n"
        "            words='--plugins --help -h --version'\n"
        "        else\n"
        "            words='" +
        commands +
        " help'\n"
        "        fi ;;\n"
        "    help)\n"
        "        ((i + 1 == COMP_CWORD)) && words='" +
        commands + "' ;;\n";
    // The command arms go between the fixed head and the "*) return 0" tail, so a word not in the
    // table gets no completion of the tool's own.
    for (const auto& command : commandTable())
        script += commandArm(command);
    script +=
        "    *) return 0 ;;\n"
        "    esac\n"
        "    [[ -n $words ]] && COMPREPLY=($(compgen -W \"$words\" -- \"$cur\"))\n"
        "    return 0\n"
        "}\n"
        "complete -o bashdefault -o default -F _velmar velmar\n";
    return script;
}

}  // namespace velmar::cli
