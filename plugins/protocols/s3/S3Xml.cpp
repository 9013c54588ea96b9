/*
 * Reads S3's XML answers by plain text search rather than a parser. elementTexts looks for each
 * "<name", takes the text up to the next close tag and decodes its references. elementText keeps
 * the first of these, and rootElement skips the prologue to name the first element. escapeXml goes
 * the other way, writing the five special characters as references.
 */
#include "S3Xml.h"

#include "tessik/XmlText.h"

namespace velmar::s3 {

std::vector<std::string> elementTexts(std::string_view xml, std::string_view name) {
    const std::string open = "<" + std::string(name) + ">";
    const std::string empty = "<" + std::string(name) + "/>";
    const std::string close = "</" + std::string(name) + ">";
    std::vector<std::string> texts;
    std::size_t at = 0;
    while (true) {
        // Example: for "Key", "<Key>a&amp;b</Key><Key/>" gives "a&b" and then an empty text, while
        // a "<KeyCount>" is passed over by the last branch.
        const auto start = xml.find("<" + std::string(name), at);
        if (start == std::string_view::npos)
            return texts;
        if (xml.compare(start, empty.size(), empty) == 0) {
            texts.emplace_back();
            at = start + empty.size();
        } else if (xml.compare(start, open.size(), open) == 0) {
            const auto end = xml.find(close, start + open.size());
            // An unclosed element ends the search, and the texts found before it are returned.
            if (end == std::string_view::npos)
                return texts;
            texts.push_back(
                tessik::decodeXmlText(xml.substr(start + open.size(), end - start - open.size())));
            at = end + close.size();
        } else {
            // Another element whose name starts with this one.
            at = start + 1;
        }
    }
}

std::optional<std::string> elementText(std::string_view xml, std::string_view name) {
    auto texts = elementTexts(xml, name);
    if (texts.empty())
        return std::nullopt;
    return std::move(texts.front());
}

std::string rootElement(std::string_view xml) {
    std::size_t at = 0;
    while ((at = xml.find('<', at)) != std::string_view::npos) {
        // The declaration, processing instructions, comments and the document type come
        // before the root.
        if (xml.substr(at, 2) == "<?" || xml.substr(at, 2) == "<!") {
            // Moving one past this "<" lets the next search reach the "<" after the construct; for
            // "<?xml version="1.0"?><Error>" the result is "Error".
            ++at;
            continue;
        }
        // The name ends at whitespace, "/" or ">", so "<Error/>" and "<Error a>" both give
        // "Error"; if none of these follows, the rest of the text is taken as the name.
        const auto end = xml.find_first_of(" \t\r\n/>", at + 1);
        return std::string(xml.substr(
            at + 1, end == std::string_view::npos ? std::string_view::npos : end - at - 1));
    }
    return {};
}

std::string escapeXml(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&apos;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

}  // namespace velmar::s3
