/*
 * Splits a command's arguments into positionals and options by a list of flag specs, and answers
 * lookups on the result. parseArguments fills three lists in one pass: the positionals; each
 * option with its canonical name, the spelling it was given by and its value; and items that keep
 * both kinds in command-line order. has, value and values search the options by canonical name
 * only, so an alias is never looked up directly.
 */
#include "ArgumentParser.h"

#include <algorithm>

#include "UsageError.h"

namespace velmar::cli {

bool ParsedArguments::has(const std::string& name) const {
    return std::any_of(m_options.begin(), m_options.end(),
                       [&](const GivenOption& option) { return option.name == name; });
}

std::optional<std::string> ParsedArguments::value(const std::string& name) const {
    // Options given without a value are skipped, so has() can be true while value() is empty.
    const auto all = values(name);
    if (all.empty())
        return std::nullopt;
    return all.back();
}

std::vector<std::string> ParsedArguments::values(const std::string& name) const {
    std::vector<std::string> found;
    for (const auto& option : m_options) {
        if (option.name == name && option.value)
            found.push_back(*option.value);
    }
    return found;
}

namespace {

const FlagSpec* findFlag(const std::vector<FlagSpec>& flags, const std::string& spelling) {
    // The first spec, in list order, whose name or non-empty alias equals the spelling wins.
    const auto known = std::find_if(flags.begin(), flags.end(), [&](const FlagSpec& flag) {
        return flag.name == spelling || (!flag.alias.empty() && flag.alias == spelling);
    });
    return known == flags.end() ? nullptr : &*known;
}

// A one-letter option of one value with its value straight after it ("-q80"): the option.
const FlagSpec* findWithAttachedValue(const std::vector<FlagSpec>& flags, const std::string& arg) {
    // Example: "-q80" gives the spelling "-q" and, if -q takes exactly one value, that flag.
    // "--q80", "-q" alone and two-value flags never match.
    if (arg.size() < 3 || arg[1] == '-')
        return nullptr;
    const FlagSpec* flag = findFlag(flags, arg.substr(0, 2));
    return flag && flag->takesValue && !flag->takesTwoValues ? flag : nullptr;
}

}  // namespace

ParsedArguments parseArguments(const std::vector<std::string>& args,
                               const std::vector<FlagSpec>& flags) {
    ParsedArguments parsed;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A lone "-" and any word not starting with "-" are positionals; once "--" is seen, every
        // later word is one, and "--" itself is recorded nowhere.
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            parsed.m_positional.push_back(arg);
            parsed.m_items.push_back({"", arg});
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        // The spelling is the text before any "=", so "--region=1,2,3,4" looks up "--region". An
        // unknown spelling is retried as a one-letter flag with its value attached, which keeps
        // any "=" inside the value, and the error names only the part before "=".
        const auto equals = arg.find('=');
        std::string spelling = arg.substr(0, equals);
        const FlagSpec* known = findFlag(flags, spelling);
        std::optional<std::string> value;
        if (!known) {
            known = findWithAttachedValue(flags, arg);
            if (!known)
                throw UsageError("unknown option " + spelling);
            spelling = arg.substr(0, 2);
            value = arg.substr(2);
        } else if (equals != std::string::npos) {
            if (!known->takesValue)
                throw UsageError(spelling + " takes no value");
            value = arg.substr(equals + 1);
        } else if (known->takesValue) {
            const std::size_t count = known->takesTwoValues ? 2 : 1;
            // Values are taken from the next words whatever they start with. With count 2 the
            // words i+1 and i+2 must exist, so i=1 in a list of three words throws. The two words
            // are joined with a space, giving "10 90"; a value after "=" is kept as one word, even
            // for a two-value flag.
            if (i + count >= args.size())
                throw UsageError(spelling + (count == 2 ? " needs two values" : " needs a value"));
            value = args[++i];
            if (count == 2)
                *value += " " + args[++i];
        }
        // Both lists store the canonical name, not the spelling, so an option given by its alias
        // is found under its name.
        parsed.m_items.push_back({known->name, value});
        parsed.m_options.push_back({known->name, spelling, std::move(value)});
    }
    return parsed;
}

}  // namespace velmar::cli
