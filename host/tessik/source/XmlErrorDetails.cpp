#include "XmlErrorDetails.h"

#include "tessik/XmlText.h"

namespace tessik::detail {

namespace {

// Longest code or message shown, in bytes: a server's text must not flood a message.
constexpr std::size_t kMaxText = 300;

// The text between the first <name> and the </name> after it, as written (references not
// decoded); false when either is missing.
bool elementText(std::string_view body, std::string_view name, std::string_view& text) {
    const std::string open = "<" + std::string(name) + ">";
    const std::string close = "</" + std::string(name) + ">";
    const auto start = body.find(open);
    if (start == std::string_view::npos)
        return false;
    const auto end = body.find(close, start + open.size());
    if (end == std::string_view::npos)
        return false;
    text = body.substr(start + open.size(), end - start - open.size());
    return true;
}

// Decoded, on one line (control characters, line breaks included, become spaces) and cut to
// kMaxText bytes.
std::string readable(std::string_view text) {
    std::string out = decodeXmlText(text);
    for (char& c : out) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F)
            c = ' ';
    }
    if (out.size() > kMaxText) {
        // Cut before a character, not inside one.
        std::size_t cut = kMaxText;
        while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80)
            --cut;
        out = out.substr(0, cut) + "...";
    }
    return out;
}

}  // namespace

std::string xmlErrorDetails(std::string_view body) {
    std::string_view error, code, message;
    if (!elementText(body, "Error", error) || !elementText(error, "Code", code))
        return {};
    std::string details = ": " + readable(code);
    if (elementText(error, "Message", message) && !message.empty())
        details += ": " + readable(message);
    return details;
}

}  // namespace tessik::detail
