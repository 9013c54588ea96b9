#pragma once

#include <new>
#include <stdexcept>
#include <string>

#include "UsageError.h"

namespace velmar::cli {

// A failure about one file, URI or stream, printed as one line "{subject}: {message}".
// A message that names the subject already is kept as it is.
class Failure : public std::runtime_error {
public:
    Failure(const std::string& subject, const std::string& message);
};

// Runs `body`; any failure it throws, other than a UsageError or a Failure, becomes a
// Failure about `subject` carrying the original message.
template <typename Body>
decltype(auto) about(const std::string& subject, Body&& body) {
    try {
        return body();
    } catch (const UsageError&) {
        throw;
    } catch (const Failure&) {
        throw;
    } catch (const std::bad_alloc&) {
        throw Failure(subject, "not enough memory");
    } catch (const std::exception& error) {
        throw Failure(subject, error.what());
    }
}

}  // namespace velmar::cli
