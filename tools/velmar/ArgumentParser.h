#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velmar::cli {

// An option a command accepts: "--json" alone, or "--region X,Y,W,H" with a value. An alias
// ("-q" for "--quality") is another spelling of the same option: it is found under `name`.
struct FlagSpec {
    std::string name;
    bool takesValue = false;
    std::string alias = {};
};

// A command's arguments split into positionals and options.
class ParsedArguments {
public:
    const std::vector<std::string>& positional() const { return m_positional; }
    // True when the option was given (with or without a value).
    bool has(const std::string& name) const;
    // The last value given for the option, if any.
    std::optional<std::string> value(const std::string& name) const;
    // Every value given for the option, in order.
    std::vector<std::string> values(const std::string& name) const;

    // One argument as given, in the order of the command line: an option (its name, and its
    // value if it takes one) or a positional (an empty name, the argument as value).
    struct Item {
        std::string name;
        std::optional<std::string> value;
    };
    // Options and positionals in the order given, for options that apply to the positionals
    // after them.
    const std::vector<Item>& inOrder() const { return m_items; }

private:
    friend ParsedArguments parseArguments(const std::vector<std::string>&,
                                          const std::vector<FlagSpec>&);
    std::vector<std::string> m_positional;
    std::vector<std::pair<std::string, std::optional<std::string>>> m_options;
    std::vector<Item> m_items;
};

// Splits `args` by `flags`. An option takes its value from the next argument or after "="
// ("--region=1,2,3,4", "-q=80"); "-" is a positional (standard input or output); "--" makes every
// later argument a positional. UsageError for an unknown option, a missing value, or a
// value given to an option that takes none.
ParsedArguments parseArguments(const std::vector<std::string>& args,
                               const std::vector<FlagSpec>& flags);

}  // namespace velmar::cli
