#include "NetpbmHeader.h"

#include <fmt/format.h>
#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>

#include "tessik/Error.h"

namespace velmar::netpbm {

namespace {

// The longest number a header may hold: products of three such numbers fit in 64 bits.
constexpr std::size_t kMaxDigits = 9;
constexpr std::uint64_t kMaxMaxval = 65535;

bool isSpace(std::uint8_t c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isSpace(static_cast<std::uint8_t>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(static_cast<std::uint8_t>(text.back())))
        text.remove_suffix(1);
    return text;
}

// A header word as a message may show it: printable, and short.
std::string printable(std::string_view text) {
    constexpr std::size_t kShown = 32;
    std::string shown;
    for (const char c : text.substr(0, kShown))
        shown += (c >= ' ' && c <= '~') ? c : '?';
    return text.size() > kShown ? shown + "..." : shown;
}

// The header's bytes, read front to back. Running past them means the file ends inside the
// header, or the header is longer than the bytes read for it.
class HeaderCursor {
public:
    HeaderCursor(const std::vector<std::uint8_t>& bytes, bool capped, std::string format)
        : m_bytes(bytes), m_capped(capped), m_format(std::move(format)) {}

    const std::string& format() const { return m_format; }
    std::uint64_t position() const { return m_at; }

    // The next byte, consumed.
    std::uint8_t next() {
        if (m_at >= m_bytes.size())
            ranOut();
        return m_bytes[m_at++];
    }

    // Past white space and "#" comments (each to the end of its line).
    void skipSpace() {
        while (true) {
            const std::uint8_t c = peek();
            if (c == '#')
                skipLine();
            else if (isSpace(c))
                ++m_at;
            else
                return;
        }
    }

    // Past the rest of the line and its line break.
    void skipLine() {
        while (next() != '\n') {
        }
    }

    // The rest of the line, without its line break, which is consumed.
    std::string line() {
        std::string text;
        for (std::uint8_t c = next(); c != '\n'; c = next())
            text += static_cast<char>(c);
        return text;
    }

    // The next word of a PGM or PPM header: a run of bytes up to white space or "#",
    // which stays unread.
    std::string word() {
        skipSpace();
        std::string text;
        while (peek() != '#' && !isSpace(peek()))
            text += static_cast<char>(m_bytes[m_at++]);
        return text;
    }

private:
    std::uint8_t peek() {
        if (m_at >= m_bytes.size())
            ranOut();
        return m_bytes[m_at];
    }

    [[noreturn]] void ranOut() const {
        if (m_capped) {
            throw tessik::Error(
                fmt::format("{} header longer than {} bytes", m_format, kMaxHeaderBytes));
        }
        throw tessik::Error(fmt::format("{} header cut short", m_format));
    }

    const std::vector<std::uint8_t>& m_bytes;
    bool m_capped;
    std::string m_format;
    std::size_t m_at = 2;  // past the magic number
};

std::uint64_t parseNumber(std::string_view text, const std::string& format, const char* what) {
    if (text.empty() || text.size() > kMaxDigits ||
        text.find_first_not_of("0123456789") != std::string_view::npos) {
        throw tessik::Error(
            fmt::format("malformed {} header: {} '{}' is not a number of at most {} digits", format,
                        what, printable(text), kMaxDigits));
    }
    std::uint64_t value = 0;
    for (const char digit : text)
        value = value * 10 + static_cast<std::uint64_t>(digit - '0');
    return value;
}

void setMaxval(NetpbmHeader& header, std::uint64_t maxval) {
    if (maxval < 1 || maxval > kMaxMaxval) {
        throw tessik::Error(fmt::format("{} maximum value {} not supported: 1 to {}", header.format,
                                        maxval, kMaxMaxval));
    }
    header.maxval = static_cast<std::uint32_t>(maxval);
}

// P5 and P6: width, height and maximum value separated by white space and comments; one
// white-space byte (or a comment through its line break) ends the header.
void readPnmFields(HeaderCursor& cursor, NetpbmHeader& header) {
    header.width = parseNumber(cursor.word(), cursor.format(), "width");
    header.height = parseNumber(cursor.word(), cursor.format(), "height");
    setMaxval(header, parseNumber(cursor.word(), cursor.format(), "maximum value"));
    if (cursor.next() == '#')
        cursor.skipLine();
    header.dataOffset = cursor.position();
}

// The PAM tuple types read, each with its depth.
struct TupleType {
    std::string_view name;
    std::uint32_t depth;
};
constexpr TupleType kTupleTypes[] = {
    {"GRAYSCALE", 1}, {"GRAYSCALE_ALPHA", 2}, {"RGB", 3},
    {"RGB_ALPHA", 4}, {"BLACKANDWHITE", 1},   {"BLACKANDWHITE_ALPHA", 2},
};

void requireTupleType(const std::string& type, std::uint32_t depth) {
    if (type.empty())
        return;
    for (const auto& known : kTupleTypes) {
        if (known.name == type && known.depth == depth)
            return;
    }
    throw tessik::Error(fmt::format(
        "PAM tuple type {} of depth {} not supported: GRAYSCALE (depth 1), GRAYSCALE_ALPHA (2), "
        "RGB (3) or RGB_ALPHA (4)",
        printable(type), depth));
}

// P7: lines of a field name and its value up to ENDHDR, "#" lines are comments. A field
// given twice keeps its last value; tuple types given twice are joined.
void readPamFields(HeaderCursor& cursor, NetpbmHeader& header) {
    const std::string first = cursor.line();
    if (!trimmed(first).empty() && trimmed(first).front() != '#')
        throw tessik::Error("malformed PAM header: text after P7");
    std::optional<std::uint64_t> width, height, depth, maxval;
    std::string tupleType;
    struct NumberField {
        std::string_view name;
        std::optional<std::uint64_t>* value;
    };
    const NumberField numbers[] = {
        {"WIDTH", &width}, {"HEIGHT", &height}, {"DEPTH", &depth}, {"MAXVAL", &maxval}};
    while (true) {
        const std::string text = cursor.line();
        const std::string_view line = trimmed(text);
        if (line.empty() || line.front() == '#')
            continue;
        const std::size_t nameEnd = std::min(line.find_first_of(" \t"), line.size());
        const std::string_view name = line.substr(0, nameEnd);
        const std::string_view value = trimmed(line.substr(nameEnd));
        if (name == "ENDHDR")
            break;
        if (name == "TUPLTYPE") {
            tupleType += (tupleType.empty() ? "" : " ") + std::string(value);
            continue;
        }
        const auto field = std::find_if(std::begin(numbers), std::end(numbers),
                                        [&](const NumberField& f) { return f.name == name; });
        if (field == std::end(numbers))
            throw tessik::Error(fmt::format("unknown PAM header field '{}'", printable(name)));
        *field->value = parseNumber(value, "PAM", field->name.data());
    }
    header.dataOffset = cursor.position();
    for (const auto& field : numbers) {
        if (!*field.value)
            throw tessik::Error(fmt::format("PAM header without {}", field.name));
    }
    if (*depth < 1 || *depth > 4) {
        throw tessik::Error(
            fmt::format("PAM depth {} not supported: 1 to 4 samples a pixel", *depth));
    }
    header.width = *width;
    header.height = *height;
    header.channels = static_cast<std::uint32_t>(*depth);
    setMaxval(header, *maxval);
    requireTupleType(tupleType, header.channels);
}

}  // namespace

std::uint32_t NetpbmHeader::bitDepth() const {
    std::uint32_t bits = 1;
    while ((std::uint64_t{1} << bits) - 1 < maxval)
        ++bits;
    return bits;
}

NetpbmHeader readNetpbmHeader(tessik::RandomAccess& source) {
    const std::uint64_t size = source.size();
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::min(size, kMaxHeaderBytes)));
    bytes.resize(static_cast<std::size_t>(source.readAt(0, bytes.size(), bytes.data())));
    const bool capped = bytes.size() == kMaxHeaderBytes && size > kMaxHeaderBytes;

    // "P", a digit, then white space or a comment.
    const bool magic = bytes.size() >= 2 && bytes[0] == 'P' &&
                       (bytes.size() == 2 || isSpace(bytes[2]) || bytes[2] == '#');
    const char kind = magic ? static_cast<char>(bytes[1]) : '\0';
    if (kind == '2' || kind == '3')
        throw tessik::Error("plain (text) PGM/PPM files are not supported");
    if (kind == '1' || kind == '4')
        throw tessik::Error("PBM (bitmap) files are not supported");
    if (kind != '5' && kind != '6' && kind != '7')
        throw tessik::Error("not a binary PGM, PPM or PAM file");

    NetpbmHeader header;
    header.format = kind == '5' ? "PGM" : kind == '6' ? "PPM" : "PAM";
    HeaderCursor cursor(bytes, capped, header.format);
    if (kind == '7') {
        readPamFields(cursor, header);
    } else {
        header.channels = kind == '5' ? 1 : 3;
        readPnmFields(cursor, header);
    }
    if (header.width == 0 || header.height == 0) {
        throw tessik::Error(fmt::format("{} picture has no pixels ({} x {})", header.format,
                                        header.width, header.height));
    }
    return header;
}

}  // namespace velmar::netpbm
