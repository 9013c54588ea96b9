#pragma once

#include <string>

namespace velmar::filesystem {

// The local path a URI reference names: its percent-decoded path, scheme, authority,
// query and fragment ignored. The leading "/" stays, except before a drive letter
// ("/C:/data" becomes "C:/data"). A string that is not a URI reference throws Boost.URL's
// boost::system::system_error; an empty path throws tessik::InvalidArgument
// "URI does not contain a valid path: {uri}"; a path with a NUL character (from "%00"),
// which the system would cut short and so open another file, throws
// tessik::InvalidArgument "URI names a path with a NUL character: {uri}".
std::string uriToLocalPath(const std::string& uri);

// tessik::InvalidArgument "{what} contains a NUL character: {text}" (the NUL shown as
// "\0") when `text` holds one: the system would take only the part before it.
void requireNoNul(const std::string& text, const char* what);

// True when the URI reference has a non-empty path; Boost.URL's exception for a string that
// is not one.
bool hasPath(const std::string& uri);

// True when the string parses as a URI whose scheme is "file" (in any case).
bool isFileUri(const std::string& text);

}  // namespace velmar::filesystem
