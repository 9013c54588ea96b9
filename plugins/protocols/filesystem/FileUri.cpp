/*
 * Turns URI strings into local paths and checks text before it reaches the system. uriToLocalPath
 * takes the percent-decoded path from a Boost.URL view, rejects an empty path or one holding a
 * NUL, and drops the slash before a drive letter. hasPath and isFileUri let a caller test a string
 * first, and isFileUri never throws because it tests the parse result. requireNoNul applies the
 * same NUL rule to any text.
 */
#include "FileUri.h"

#include <fmt/format.h>
#include <boost/url/parse.hpp>
#include <boost/url/url_view.hpp>
#include <cctype>

#include "tessik/Error.h"

namespace velmar::filesystem {

namespace {
// Matches only "/" followed by a letter and ":", as in "/C:/data"; "/1:" or "/ab" do not match, so
// those paths keep their slash.
bool isDrivePath(const std::string& path) {
    return path.size() >= 3 && path[0] == '/' &&
           std::isalpha(static_cast<unsigned char>(path[1])) && path[2] == ':';
}
}  // namespace

std::string uriToLocalPath(const std::string& uri) {
    const boost::urls::url_view view(uri);
    std::string path = view.path();
    if (path.empty())
        throw tessik::InvalidArgument(fmt::format("URI does not contain a valid path: {}", uri));
    // Checked after decoding, because "%00" only becomes a NUL in the decoded path.
    if (path.find('\0') != std::string::npos) {
        throw tessik::InvalidArgument(
            fmt::format("URI names a path with a NUL character: {}", uri));
    }
    if (isDrivePath(path))
        path.erase(0, 1);
    return path;
}

bool hasPath(const std::string& uri) {
    return !boost::urls::url_view(uri).path().empty();
}

void requireNoNul(const std::string& text, const char* what) {
    if (text.find('\0') == std::string::npos)
        return;
    std::string shown;
    // Rebuilds the text with each NUL written as the two characters "\0", so the message stays
    // printable.
    for (const char c : text)
        shown += c == '\0' ? std::string("\\0") : std::string(1, c);
    throw tessik::InvalidArgument(fmt::format("{} contains a NUL character: {}", what, shown));
}

bool isFileUri(const std::string& text) {
    const auto parsed = boost::urls::parse_uri(text);
    if (!parsed)
        return false;
    const auto scheme = parsed->scheme();
    return scheme.size() == 4 && std::tolower(static_cast<unsigned char>(scheme[0])) == 'f' &&
           std::tolower(static_cast<unsigned char>(scheme[1])) == 'i' &&
           std::tolower(static_cast<unsigned char>(scheme[2])) == 'l' &&
           std::tolower(static_cast<unsigned char>(scheme[3])) == 'e';
}

}  // namespace velmar::filesystem
