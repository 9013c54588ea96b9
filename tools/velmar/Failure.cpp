#include "Failure.h"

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

std::string named(const std::string& subject, const std::string& message) {
    const std::string shown = displayed(subject);
    if (message.find(shown) != std::string::npos)
        return message;
    return shown + ": " + message;
}

}  // namespace

Failure::Failure(const std::string& subject, const std::string& message)
    : std::runtime_error(named(subject, message)) {}

}  // namespace velmar::cli
