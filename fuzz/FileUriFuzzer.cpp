// URI-to-path on arbitrary strings, and the listing pattern's matcher against names the
// input chooses, checked against the regular expression the pattern stands for; no
// file-system access. The input is split at its first newline: before it the URI or
// pattern (any bytes, NUL included), after it names separated by newlines. An input that
// starts with byte 2 and two count bytes repeats the text that follows that many times,
// so that short inputs reach patterns of a hundred thousand characters. Each input runs on
// a thread with a small stack, where any recursion per pattern character overflows.
#include <pthread.h>
#include <boost/system/system_error.hpp>
#include <cstdint>
#include <cstdlib>
#include <regex>
#include <sstream>
#include <string>

#include "FileUri.h"
#include "ListingExpression.h"
#include "ListingPattern.h"
#include "tessik/Error.h"

namespace {

constexpr std::size_t kStackBytes = 512 * 1024;
constexpr std::size_t kMaxTextBytes = 1 << 20;
// The reference expression is compiled only for patterns this short: its compiler needs
// stack in proportion to the pattern.
constexpr std::size_t kMaxReferencePattern = 200;

struct Input {
    std::string text;
    std::string names;
};

Input parse(const std::uint8_t* data, std::size_t size) {
    std::string input(reinterpret_cast<const char*>(data), size);
    const auto split = input.find('\n');
    Input parsed{input.substr(0, split),
                 split == std::string::npos ? std::string() : input.substr(split + 1)};
    if (parsed.text.size() >= 3 && parsed.text[0] == '\x02') {
        const std::size_t count = static_cast<std::uint8_t>(parsed.text[1]) << 8 |
                                  static_cast<std::uint8_t>(parsed.text[2]);
        const std::string unit = parsed.text.substr(3);
        parsed.text.clear();
        for (std::size_t i = 0; i < count && parsed.text.size() + unit.size() <= kMaxTextBytes; ++i)
            parsed.text += unit;
    }
    return parsed;
}

void checkUri(const std::string& text) {
    try {
        const std::string path = velmar::filesystem::uriToLocalPath(text);
        if (path.empty() || path.find('\0') != std::string::npos)
            __builtin_trap();  // an empty path or one the system would cut short got through
    } catch (const tessik::InvalidArgument&) {
    } catch (const boost::system::system_error&) {
    }
    velmar::filesystem::isFileUri(text);
}

void checkPattern(const std::string& pattern, const std::string& names) {
    using velmar::protocols::listingPatternSelects;
    // A pattern without asterisks selects itself and every longer path it begins.
    if (pattern.find('*') == std::string::npos &&
        (!listingPatternSelects(pattern, pattern) ||
         !listingPatternSelects(pattern, pattern + "/x"))) {
        __builtin_trap();
    }
    std::regex reference;
    const bool compared = pattern.size() <= kMaxReferencePattern;
    if (compared)
        reference = velmar::test::listingExpression(pattern);
    std::istringstream lines(names);
    std::string name;
    while (std::getline(lines, name)) {
        const bool selected = listingPatternSelects(pattern, name);
        if (compared && selected != std::regex_match(name, reference))
            __builtin_trap();  // the matcher and the expression disagree
    }
}

void* run(void* argument) {
    const auto& input = *static_cast<const Input*>(argument);
    checkUri(input.text);
    checkPattern(input.text, input.names);
    return nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input input = parse(data, size);
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, kStackBytes);
    pthread_t thread;
    if (pthread_create(&thread, &attributes, run, &input) != 0)
        std::abort();
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
    return 0;
}
