/*
 * Turns XML character data into UTF-8 text: the five predefined entities and decimal or
 * hexadecimal character references become their characters, and an ampersand that starts no such
 * reference is copied as written. codePoint checks and converts a reference's digits, and
 * appendUtf8 writes the value it accepted.
 */
#include "tessik/XmlText.h"

#include <cstdint>
#include <optional>
#include <utility>

namespace tessik {

namespace {

// Writes the code point as one to four UTF-8 bytes chosen by its range; 0xE9, for instance,
// becomes 0xC3 0xA9 (0xC0 | 3, then 0x80 | 0x29). Only values codePoint accepted reach it.
void appendUtf8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// The code point of a character reference's digits ("65" or "x41"); none when they are not
// digits of their base or name no Unicode scalar value.
std::optional<std::uint32_t> codePoint(std::string_view digits) {
    const bool hex = !digits.empty() && digits[0] == 'x';
    if (hex)
        digits.remove_prefix(1);
    // Eight digits at most keep the sum within 32 bits (0xFFFFFFFF is the largest eight hex digits
    // make), so a longer reference, leading zeros included, stays as text.
    if (digits.empty() || digits.size() > 8)
        return std::nullopt;
    std::uint32_t code = 0;
    for (const char d : digits) {
        int value = -1;
        if (d >= '0' && d <= '9')
            value = d - '0';
        else if (hex && d >= 'a' && d <= 'f')
            value = d - 'a' + 10;
        else if (hex && d >= 'A' && d <= 'F')
            value = d - 'A' + 10;
        if (value < 0)
            return std::nullopt;
        code = code * (hex ? 16 : 10) + static_cast<std::uint32_t>(value);
    }
    if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return std::nullopt;
    return code;
}

}  // namespace

std::string decodeXmlText(std::string_view text) {
    static constexpr std::pair<std::string_view, char> kEntities[] = {
        {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        // A semicolon is looked for only after an ampersand, and the name runs to the first one:
        // "&a b;" gives the name "a b", which matches nothing.
        const auto semicolon = text[i] == '&' ? text.find(';', i) : std::string_view::npos;
        if (semicolon != std::string_view::npos) {
            const std::string_view name = text.substr(i + 1, semicolon - i - 1);
            bool decoded = false;
            for (const auto& [entity, c] : kEntities) {
                if (name == entity) {
                    out += c;
                    decoded = true;
                }
            }
            // The size check keeps "&#;" as text; "&#x41;" passes "x41" on and gives "A".
            if (!decoded && name.size() > 1 && name[0] == '#') {
                if (const auto code = codePoint(name.substr(1))) {
                    appendUtf8(out, *code);
                    decoded = true;
                }
            }
            if (decoded) {
                // Resuming past the semicolon means decoded output is never decoded again:
                // "&amp;lt;" gives "&lt;".
                i = semicolon + 1;
                continue;
            }
        }
        // An unrecognised reference copies only its ampersand here; the rest of it follows one
        // character at a time.
        out += text[i++];
    }
    return out;
}

}  // namespace tessik
