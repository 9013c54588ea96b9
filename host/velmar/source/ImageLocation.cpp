#include "velmar/ImageLocation.h"

#include <algorithm>
#include <cctype>

#include "tessik/Error.h"
#include "tessik/Uri.h"

namespace velmar {

namespace {

// True when `text` starts with "scheme:" and the scheme has two characters or more, so
// that a drive letter ("C:") stays part of a path.
bool startsWithScheme(const std::string& text) {
    const auto colon = text.find(':');
    if (colon == std::string::npos || colon < 2 ||
        !std::isalpha(static_cast<unsigned char>(text[0])))
        return false;
    return std::all_of(text.begin(), text.begin() + static_cast<long>(colon), [](unsigned char c) {
        return std::isalnum(c) || c == '+' || c == '-' || c == '.';
    });
}

}  // namespace

ImageLocation::ImageLocation(const std::string& text) : m_text(text) {
    if (text.empty())
        throw tessik::InvalidArgument("Empty image location");
    if (!startsWithScheme(text)) {
        m_path = text;
        return;
    }
    const tessik::Uri uri(text);
    m_scheme = uri.scheme();
    m_path = uri.decodedPath();
    m_local = m_scheme == "file" && (uri.host().empty() || uri.host() == "localhost");
}

std::string ImageLocation::fileName() const {
    const auto slash = m_path.find_last_of('/');
    return slash == std::string::npos ? m_path : m_path.substr(slash + 1);
}

std::string ImageLocation::extension() const {
    const std::string name = fileName();
    const auto dot = name.find_last_of('.');
    // A leading dot starts a hidden name, not an extension.
    if (dot == std::string::npos || dot == 0)
        return {};
    std::string ext = name.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext;
}

}  // namespace velmar
