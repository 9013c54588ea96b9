#include "Failure.h"

namespace velmar::cli {

namespace {
std::string named(const std::string& subject, const std::string& message) {
    if (message.find(subject) != std::string::npos)
        return message;
    return subject + ": " + message;
}
}  // namespace

Failure::Failure(const std::string& subject, const std::string& message)
    : std::runtime_error(named(subject, message)) {}

}  // namespace velmar::cli
