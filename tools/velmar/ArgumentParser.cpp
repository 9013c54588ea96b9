#include "ArgumentParser.h"

#include <algorithm>

#include "UsageError.h"

namespace velmar::cli {

bool ParsedArguments::has(const std::string& name) const {
    return std::any_of(m_options.begin(), m_options.end(),
                       [&](const auto& option) { return option.first == name; });
}

std::optional<std::string> ParsedArguments::value(const std::string& name) const {
    const auto all = values(name);
    if (all.empty())
        return std::nullopt;
    return all.back();
}

std::vector<std::string> ParsedArguments::values(const std::string& name) const {
    std::vector<std::string> found;
    for (const auto& [key, value] : m_options) {
        if (key == name && value)
            found.push_back(*value);
    }
    return found;
}

ParsedArguments parseArguments(const std::vector<std::string>& args,
                               const std::vector<FlagSpec>& flags) {
    ParsedArguments parsed;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            parsed.m_positional.push_back(arg);
            parsed.m_items.push_back({"", arg});
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        const auto equals = arg.find('=');
        const std::string name = arg.substr(0, equals);
        const auto known = std::find_if(flags.begin(), flags.end(), [&](const FlagSpec& flag) {
            return flag.name == name || (!flag.alias.empty() && flag.alias == name);
        });
        if (known == flags.end())
            throw UsageError("unknown option " + name);
        std::optional<std::string> value;
        if (equals != std::string::npos) {
            if (!known->takesValue)
                throw UsageError(name + " takes no value");
            value = arg.substr(equals + 1);
        } else if (known->takesValue) {
            if (i + 1 >= args.size())
                throw UsageError(name + " needs a value");
            value = args[++i];
        }
        parsed.m_items.push_back({known->name, value});
        parsed.m_options.emplace_back(known->name, std::move(value));
    }
    return parsed;
}

}  // namespace velmar::cli
