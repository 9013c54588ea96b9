#include "FirstBytes.h"

#include <fmt/format.h>
#include <algorithm>

#include "velmar/FormatSignature.h"

namespace velmar::cli {

namespace {
// How many of the first bytes a message quotes.
constexpr std::size_t kQuoted = 8;
}  // namespace

std::string printable(const std::string& bytes) {
    std::string out;
    for (const unsigned char c : bytes) {
        if (c == '"' || c == '\\')
            out += fmt::format("\\{}", static_cast<char>(c));
        else if (c >= 0x20 && c < 0x7F)
            out += static_cast<char>(c);
        else
            out += fmt::format("\\x{:02x}", c);
    }
    return out;
}

std::string firstBytesHint(const std::vector<std::uint8_t>& head, const std::string&) {
    if (head.empty())
        return "an empty file";
    // A format its bytes announce was tried by its plugin, or the message names it.
    if (!velmar::formatOfSignature(head.data(), head.size()).empty())
        return {};
    const std::string start(head.begin(),
                            head.begin() + static_cast<long>(std::min(kQuoted, head.size())));
    return fmt::format("not an image: starts with \"{}\"", printable(start));
}

}  // namespace velmar::cli
