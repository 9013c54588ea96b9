#pragma once

#include <map>
#include <optional>
#include <string>

namespace velmar::s3 {

// The settings of one profile of a shared credentials file (~/.aws/credentials): an INI
// file whose sections are profile names ("[default]", "[work]") holding "name = value"
// lines. Lines starting with "#" or ";" are comments; names are compared in lower case;
// values keep every character but the spaces around them.
using ProfileSettings = std::map<std::string, std::string>;

// The settings of `profile` in the file `path`; none when the file does not exist or has
// no such section. tessik::Error "Cannot read AWS credentials file {path}: {reason}" when it
// exists but cannot be read.
std::optional<ProfileSettings> readProfile(const std::string& path, const std::string& profile);

// The same, from the text of such a file.
std::optional<ProfileSettings> parseProfile(const std::string& text, const std::string& profile);

}  // namespace velmar::s3
