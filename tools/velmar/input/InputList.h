#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "velmar/PluginLoader.h"

namespace velmar::cli {

// The entries a pattern matches ("*" within the last name), through the protocol plugin of
// its scheme ("file" for a path), sorted: a path pattern as file URIs (a bare name lists the
// working folder), a URI pattern ("s3://bucket/raw/*.jpg") as URIs of its scheme. `host` is
// given to the plugin's list. Failures are the plugin's ("Listing is not supported ...").
std::vector<std::string> listMatches(const velmar::PluginLoader& plugins,
                                     const std::string& pattern, const std::string& host = {});

// The inputs of a batch: each text as it is, but a pattern (a "*" in it) replaced by what it
// matches; a pattern that matches nothing is a Failure about it.
std::vector<std::string> expandInputs(const velmar::PluginLoader& plugins,
                                      const std::vector<std::string>& texts);

// One worker's share of a batch: the K-th of N.
struct Share {
    std::int64_t k = 1;
    std::int64_t n = 1;
};

// The share "K/N" names (1 <= K <= N); UsageError for anything else.
Share parseShare(const std::string& text);

// The `share` of `inputs`: the inputs sorted, cut into N runs that differ in length by one
// at most, so that N workers given 1/N to N/N do every input exactly once with no
// coordination.
std::vector<std::string> shareOf(std::vector<std::string> inputs, const Share& share);

}  // namespace velmar::cli
