/*
 * Chooses which metadata blocks a writer keeps, from the "metadata.write" option: none without it,
 * every block with "all", none with "none" or an empty value, and only the blocks named with a
 * comma list. The tree overload gathers the payloads and hands them to the list overload, so both
 * follow the same rules.
 */
#include "MetadataSelection.h"

#include <fmt/format.h>
#include <sstream>
#include <string_view>

#include "tessik/Error.h"
#include "velmar/OptionKeys.h"

namespace velmar::common {

namespace {

using namespace std::string_view_literals;

// Strips spaces and tabs at both ends: " exif\t" gives "exif", and text made only of blanks gives
// an empty string.
std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace

tessik::MetadataPayloads selectedMetadata(tessik::MetadataPayloads payloads,
                                          const velmar::OptionMap& options) {
    if (!options.has(velmar::keys::kMetadataWrite))
        return {};
    const std::string choice = options.getString(velmar::keys::kMetadataWrite);
    if (trimmed(choice) == "all")
        return payloads;
    bool icc = false, exif = false, xmp = false;
    if (trimmed(choice) != "none") {
        std::stringstream words(choice);
        std::string word;
        // Each word is trimmed, so "icc, xmp" works, but an empty word, as in "icc,,xmp", throws.
        while (std::getline(words, word, ',')) {
            word = trimmed(word);
            if (word == "icc")
                icc = true;
            else if (word == "exif")
                exif = true;
            else if (word == "xmp")
                xmp = true;
            else
                throw tessik::Error(fmt::format(
                    "Unknown metadata choice '{}': use all, none or icc, exif, xmp", word));
        }
    }
    if (!icc)
        payloads.icc.reset();
    if (!exif)
        payloads.exif.reset();
    if (!xmp)
        payloads.xmp.reset();
    return payloads;
}

tessik::MetadataPayloads selectedMetadata(const tessik::MetadataNode* root,
                                          const velmar::OptionMap& options) {
    if (!options.has(velmar::keys::kMetadataWrite))
        return {};
    return selectedMetadata(tessik::MetadataPayloads::of(root), options);
}

std::string exifWithoutHeader(std::string exif) {
    // The sv literal keeps both NUL bytes, six in all; a view built from a plain char pointer
    // would stop at the first NUL.
    constexpr std::string_view kHeader = "Exif\0\0"sv;
    if (std::string_view(exif).substr(0, kHeader.size()) == kHeader)
        exif.erase(0, kHeader.size());
    return exif;
}

}  // namespace velmar::common
