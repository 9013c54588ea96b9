#pragma once

#include <string>
#include <string_view>

namespace tessik::detail {

// ": {code}: {message}" from an object store's XML error document
// (<Error><Code>AccessDenied</Code><Message>Access Denied</Message>...</Error>), each text
// with its entities decoded, control characters made spaces and cut to a readable length;
// ": {code}" when the message is absent; empty when the body is no such document.
std::string xmlErrorDetails(std::string_view body);

}  // namespace tessik::detail
