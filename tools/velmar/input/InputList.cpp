/*
 * Turns the input texts of a command line into the list a batch works on, and cuts that list into
 * one worker's share. expandInputs keeps each plain text and replaces each text containing "*"
 * with the sorted matches that listMatches gets from the protocol plugin of its scheme. parseShare
 * reads "K/N", and shareOf sorts its own copy of the inputs and returns the K-th slice. Because
 * shareOf sorts, the shares do not depend on the order in which the inputs were given.
 */
#include "InputList.h"

#include <fmt/format.h>
#include <algorithm>
#include <filesystem>

#include "../ArgumentValues.h"
#include "../Failure.h"
#include "../UsageError.h"
#include "velmar/ImageLocation.h"
#include "velmar/ImageOpening.h"

namespace velmar::cli {

std::vector<std::string> listMatches(const velmar::PluginLoader& plugins, const std::string& text,
                                     const std::string& host) {
    const velmar::ImageLocation pattern(text);
    // A text with no scheme is taken as a local path and listed by the "file" plugin.
    const std::string scheme = pattern.isUri() ? pattern.scheme() : "file";
    const auto protocol = velmar::requireProtocol(plugins, scheme);
    // The file plugin lists a path; the others take their own URIs.
    std::string listed = text;
    if (scheme == "file") {
        listed = pattern.path();
        // A bare name pattern ("*.webp") lists the working folder.
        if (!pattern.isUri() && listed.find('/') == std::string::npos)
            listed = (std::filesystem::current_path() / listed).string();
    }
    const auto uris = protocol->list(host, listed);
    std::vector<std::string> sorted(uris.begin(), uris.end());
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

std::vector<std::string> expandInputs(const velmar::PluginLoader& plugins,
                                      const std::vector<std::string>& texts) {
    std::vector<std::string> inputs;
    for (const auto& text : texts) {
        if (text.find('*') == std::string::npos) {
            inputs.push_back(text);
            continue;
        }
        // about() makes a listing failure a Failure about the pattern text, not about the URI the
        // plugin was given.
        const auto matches = about(text, [&] { return listMatches(plugins, text); });
        // A pattern that lists nothing is an error rather than an empty batch, so a mistyped
        // pattern does not pass silently.
        if (matches.empty())
            throw Failure(text, "No input matches the pattern");
        inputs.insert(inputs.end(), matches.begin(), matches.end());
    }
    return inputs;
}

Share parseShare(const std::string& text) {
    const auto bad = [&] {
        return UsageError(
            fmt::format("--shard needs K/N, two integers with 1 <= K <= N, not '{}'", text));
    };
    const auto slash = text.find('/');
    if (slash == std::string::npos)
        throw bad();
    Share share;
    try {
        // parseInteger's own message for a bad half is replaced by one that names the whole text:
        // "2/x" reports '2/x', not 'x'.
        share.k = parseInteger(text.substr(0, slash), "--shard");
        share.n = parseInteger(text.substr(slash + 1), "--shard");
    } catch (const UsageError&) {
        throw bad();
    }
    // Rejects a zero, a negative or a K above N, such as "0/3" or "4/3".
    if (share.n < 1 || share.k < 1 || share.k > share.n)
        throw bad();
    return share;
}

std::vector<std::string> shareOf(std::vector<std::string> inputs, const Share& share) {
    std::sort(inputs.begin(), inputs.end());
    const auto count = static_cast<std::int64_t>(inputs.size());
    // Slice bounds are floor((K-1)*count/N) and floor(K*count/N), so neighbouring shares meet
    // exactly. For 10 inputs and N=3 this gives [0,3), [3,6) and [6,10).
    const auto first = inputs.begin() + (share.k - 1) * count / share.n;
    const auto last = inputs.begin() + share.k * count / share.n;
    return {first, last};
}

}  // namespace velmar::cli
