#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velmar::cli {

// What a file's first bytes tell a person whose file could not be opened as an image, beside
// the failure's `message`: "an empty file", "not an image: starts with \"Hello, w\""; empty
// when they announce a format (whose plugin, or its absence, the message is about).
std::string firstBytesHint(const std::vector<std::uint8_t>& head, const std::string& message);

// `bytes` as a person can read them in a message: printable ASCII as it is, quotes and
// backslashes escaped, anything else as \xHH (so a terminal shows no control sequence).
std::string printable(const std::string& bytes);

}  // namespace velmar::cli
