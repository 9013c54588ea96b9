/*
 * Reads a plugin library's identity note, which is the text of one named section of its ELF file,
 * using plain file reads and without loading the library, and parses it into a name, a version and
 * what the library offers. read() chains the two steps. It returns none on any failure, so the
 * caller falls back to loading the library. parse() throws tessik::Error for text it cannot
 * accept.
 */
#include "velmar/PluginIdentityNote.h"

#include <elf.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>
#include <cstring>
#include <sstream>
#include <vector>

#include "tessik/Error.h"

namespace velmar {

namespace {

// Bytes at `offset` of an open file, all or none.
bool readAt(int fd, std::uint64_t offset, void* dst, std::size_t count) {
    // pread may return fewer bytes than asked, so the loop goes on until `count` is met. A return
    // of 0 (end of file) or an error gives false, possibly after part of `dst` was written.
    auto* out = static_cast<char*>(dst);
    while (count > 0) {
        const ssize_t n = ::pread(fd, out, count, static_cast<off_t>(offset));
        if (n <= 0)
            return false;
        out += n;
        offset += static_cast<std::uint64_t>(n);
        count -= static_cast<std::size_t>(n);
    }
    return true;
}

// The identity section's bytes; none when the file is no readable 64-bit ELF file with one.
std::optional<std::string> identitySection(int fd) {
    // These caps bound every allocation made from header fields: at most 65536 section headers and
    // 65536 note bytes.
    constexpr std::size_t kMostSections = 1 << 16;
    constexpr std::size_t kMostNoteBytes = 1 << 16;
    Elf64_Ehdr header{};
    // Accepted headers have the ELF magic, the 64-bit class, a section header size equal to
    // Elf64_Shdr (so the table reads straight into the vector), 1 to 65536 sections and a
    // name-table index inside the table.
    if (!readAt(fd, 0, &header, sizeof header) ||
        std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
        header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_shentsize != sizeof(Elf64_Shdr) ||
        header.e_shnum == 0 || header.e_shnum > kMostSections ||
        header.e_shstrndx >= header.e_shnum)
        return std::nullopt;
    std::vector<Elf64_Shdr> sections(header.e_shnum);
    if (!readAt(fd, header.e_shoff, sections.data(), sections.size() * sizeof(Elf64_Shdr)))
        return std::nullopt;
    const Elf64_Shdr& names = sections[header.e_shstrndx];
    // The name table may span at most 16 × 65536 bytes, which is 1 MiB.
    if (names.sh_size > kMostNoteBytes * 16)
        return std::nullopt;
    std::string nameTable(names.sh_size, '\0');
    if (!readAt(fd, names.sh_offset, nameTable.data(), nameTable.size()))
        return std::nullopt;
    for (const auto& section : sections) {
        // sh_name must fall inside the table. c_str() puts a NUL after the table's bytes, so
        // strcmp stops inside the string even when the last name has none.
        if (section.sh_name >= nameTable.size() ||
            std::strcmp(nameTable.c_str() + section.sh_name, VELMAR_IDENTITY_SECTION) != 0)
            continue;
        // The first section with the identity name decides. One that is too large, or SHT_NOBITS
        // (no bytes in the file), gives none instead of the search going on.
        if (section.sh_size > kMostNoteBytes || section.sh_type == SHT_NOBITS)
            return std::nullopt;
        std::string text(section.sh_size, '\0');
        if (!readAt(fd, section.sh_offset, text.data(), text.size()))
            return std::nullopt;
        text.resize(std::strlen(text.c_str()));  // up to the literal's NUL
        return text;
    }
    return std::nullopt;
}

}  // namespace

std::optional<PluginIdentityNote> PluginIdentityNote::read(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    const std::optional<std::string> text = identitySection(fd);
    ::close(fd);
    if (!text)
        return std::nullopt;
    try {
        return parse(*text);
    } catch (const tessik::Error&) {
        return std::nullopt;  // loaded and checked the usual way instead
    }
}

// Each line is a key and its words. For example, "extractor png jpeg" sets the extractor role and
// its two formats, and "extractor-extensions jpg=jpeg" maps jpg to jpeg.
PluginIdentityNote PluginIdentityNote::parse(const std::string& text) {
    PluginIdentityNote note;
    std::istringstream lines(text);
    std::string line;
    const auto bad = [&line] {
        return tessik::Error(fmt::format("Bad plugin identity: {}", line));
    };
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string key;
        // Blank or whitespace-only lines are skipped.
        if (!(words >> key))
            continue;
        std::vector<std::string> values;
        for (std::string word; words >> word;)
            values.push_back(word);
        const auto extensions = [&](std::unordered_map<std::string, std::string>& map) {
            for (const auto& pair : values) {
                const auto equals = pair.find('=');
                // "png" or "=png" throws. "png=" keeps an empty value. emplace keeps the first
                // value of a key given twice.
                if (equals == std::string::npos || equals == 0)
                    throw bad();
                map.emplace(pair.substr(0, equals), pair.substr(equals + 1));
            }
        };
        // name or version with no word or more than one falls through to the last branch and
        // throws.
        if (key == "name" && values.size() == 1) {
            note.name = values[0];
        } else if (key == "version" && values.size() == 1) {
            note.version = values[0];
        } else if (key == "extractor") {
            note.extractor = true;
            // The role is set even when no formats follow.
            note.extractorFormats.insert(values.begin(), values.end());
        } else if (key == "writer") {
            note.writer = true;
            note.writerFormats.insert(values.begin(), values.end());
        } else if (key == "extractor-extensions") {
            extensions(note.extractorExtensions);
        } else if (key == "writer-extensions") {
            extensions(note.writerExtensions);
        } else if (key == "protocol") {
            note.protocol = true;
            note.schemes.insert(values.begin(), values.end());
        } else {
            throw bad();
        }
    }
    // The note needs a name and at least one role. For example, "name x" with nothing else throws
    // with the whole text.
    if (note.name.empty() || (!note.extractor && !note.writer && !note.protocol))
        throw tessik::Error(fmt::format("Bad plugin identity: {}", text));
    return note;
}

}  // namespace velmar
