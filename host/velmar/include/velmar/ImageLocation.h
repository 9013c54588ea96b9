#pragma once

#include <string>

#include "velmar/Export.h"

namespace velmar {

// Where an image is, as a person writes it: a local path or a URI. A text is a URI when it
// starts with a scheme of two or more characters (a letter, then letters, digits, "+", "-"
// or ".") followed by a colon; anything else is a local path, "C:/x" and "a:b.webp"
// included ("./name:x.webp" keeps a colon in a relative path).
class VELMAR_API ImageLocation {
public:
    // tessik::InvalidArgument "Empty image location" for "", and "Invalid URI: {text}" for a
    // text with a scheme that is no valid absolute URI.
    explicit ImageLocation(const std::string& text);

    // The text as given.
    const std::string& text() const { return m_text; }
    // The URI's scheme in lower case; empty for a local path.
    const std::string& scheme() const { return m_scheme; }
    bool isUri() const { return !m_scheme.empty(); }
    // A local path, or a "file" URI without a host or with host "localhost": a file this
    // machine reaches by path().
    bool isLocal() const { return m_local; }
    // The local path as given, or the URI's percent-decoded path (query and fragment apart).
    const std::string& path() const { return m_path; }
    // The last name of path() ("photo.webp"); empty when the path ends in "/".
    std::string fileName() const;
    // fileName()'s extension in lower case, without the dot ("webp"); empty when it has none.
    std::string extension() const;

private:
    std::string m_text;
    std::string m_scheme;
    std::string m_path;
    bool m_local = true;
};

}  // namespace velmar
