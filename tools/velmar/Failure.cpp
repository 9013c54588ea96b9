#include "Failure.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "tessik/Uri.h"
#include "velmar/ImageLocation.h"

namespace velmar::cli {

namespace {

// The subject as a message may show it: a URI without the password of its user information.
std::string displayed(const std::string& subject) {
    try {
        if (velmar::ImageLocation(subject).isUri())
            return tessik::Uri(subject).toDisplayString();
    } catch (const std::exception&) {
        // Not a valid URI: nothing in it was taken for a password.
    }
    return subject;
}

// Whether `message` names `subject`: holds it as a whole token, between white space,
// quotes, brackets or punctuation. A subject of letters alone ("empty", "a") is taken for a
// word of the message, not its name.
bool names(const std::string& message, const std::string& subject) {
    if (subject.empty() || std::all_of(subject.begin(), subject.end(),
                                       [](unsigned char c) { return std::isalpha(c) != 0; })) {
        return false;
    }
    const auto boundary = [](char c) {
        return c != '\0' && std::strchr(" \t\n\"'()[],:;", c) != nullptr;
    };
    for (auto at = message.find(subject); at != std::string::npos;
         at = message.find(subject, at + 1)) {
        const std::size_t end = at + subject.size();
        if ((at == 0 || boundary(message[at - 1])) &&
            (end == message.size() || boundary(message[end])))
            return true;
    }
    return false;
}

std::string named(const std::string& subject, const std::string& message) {
    const std::string shown = displayed(subject);
    if (names(message, shown))
        return message;
    return shown + ": " + message;
}

}  // namespace

Failure::Failure(const std::string& subject, const std::string& message)
    : std::runtime_error(named(subject, message)) {}

}  // namespace velmar::cli
