/*
 * Reads one profile of an INI-style credentials file into a map from name to value. readProfile
 * opens the file with POSIX calls, reads all of it up to a size limit and hands the text to
 * parseProfile. parseProfile scans line by line and tracks whether the current section is the
 * wanted profile. A missing file and a missing section both give no result, while a read failure
 * throws.
 */
#include "CredentialsFile.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <sstream>

#include "tessik/Error.h"

namespace velmar::s3 {

namespace {

// A credentials file holds a few lines; anything larger is not one.
constexpr std::size_t kMaxFileBytes = 1 << 20;

// Strips spaces, tabs and carriage returns from both ends, so lines ending in "\r\n" parse like
// the others; an all-blank line gives an empty string.
std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

std::string lowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

}  // namespace

std::optional<ProfileSettings> parseProfile(const std::string& text, const std::string& profile) {
    std::optional<ProfileSettings> found;
    bool inProfile = false;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        line = trimmed(line);
        if (line.empty() || line[0] == '#' || line[0] == ';')
            continue;
        if (line.front() == '[' && line.back() == ']') {
            // A later section with the same name switches collection back on and adds to the same
            // map, because found is created only once.
            inProfile = trimmed(line.substr(1, line.size() - 2)) == profile;
            if (inProfile && !found)
                found.emplace();
            continue;
        }
        const auto equals = line.find('=');
        // Lines before any section, lines of other sections and lines without "=" are skipped;
        // inProfile is true only after found was created, so the dereference below always has a
        // map.
        if (!inProfile || equals == std::string::npos)
            continue;
        // A name given twice keeps its first value.
        found->emplace(lowerCase(trimmed(line.substr(0, equals))),
                       trimmed(line.substr(equals + 1)));
    }
    return found;
}

std::optional<ProfileSettings> readProfile(const std::string& path, const std::string& profile) {
    const auto failure = [&path](const char* reason) {
        return tessik::Error(fmt::format("Cannot read AWS credentials file {}: {}", path, reason));
    };
    // O_CLOEXEC keeps the descriptor from passing into child processes started while it is open.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return std::nullopt;
        throw failure(std::strerror(errno));
    }
    // Closes the descriptor on every way out, including the throws below.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    std::string text;
    char buffer[4096];
    while (true) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // A read interrupted by a signal is retried rather than reported.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw failure(std::strerror(errno));
        if (n == 0)
            break;
        text.append(buffer, static_cast<std::size_t>(n));
        // Checked after each append, so at most one 4096-byte buffer past the limit is read before
        // the file is refused.
        if (text.size() > kMaxFileBytes)
            throw failure("larger than 1 MiB");
    }
    return parseProfile(text, profile);
}

}  // namespace velmar::s3
