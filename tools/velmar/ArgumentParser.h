#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velmar::cli {

// An option a command accepts: "--json" alone, or "--region X,Y,W,H" with a value (or two:
// "-qrange 10 90", whose values are kept as one, "10 90"). An alias ("-q" for "--quality",
// "-near_lossless" for "--near-lossless") is another spelling of the same option: it is found
// under `name`. `values` lists the words the value is one of, where it is one of a few
// ("--to png"): the shell completion offers them (the parser leaves the checking to the
// command).
struct FlagSpec {
    std::string name;
    bool takesValue = false;
    std::string alias = {};
    std::vector<std::string> values = {};
    bool takesTwoValues = false;
};

// One option as given: its name, the spelling it was given by, and its value.
struct GivenOption {
    std::string name;
    std::string spelling;
    std::optional<std::string> value;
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
    // Every option, in the order given.
    const std::vector<GivenOption>& options() const { return m_options; }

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
    std::vector<GivenOption> m_options;
    std::vector<Item> m_items;
};

// Splits `args` by `flags`. An option takes its value from the next argument or after "="
// ("--region=1,2,3,4", "-q=80"), a one-letter option also straight after its letter ("-q80");
// an option of two values takes the next two arguments. "-" is a positional (standard input
// or output); "--" makes every later argument a positional. UsageError for an unknown option,
// a missing value, or a value given to an option that takes none.
ParsedArguments parseArguments(const std::vector<std::string>& args,
                               const std::vector<FlagSpec>& flags);

}  // namespace velmar::cli
