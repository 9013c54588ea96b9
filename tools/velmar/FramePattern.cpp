/*
 * Splits a frame-name pattern once, in the constructor, into the text before and after its single
 * number, the fill character and the width; name() then pads each frame number to that width and
 * joins the three parts.
 */
#include "FramePattern.h"

#include <fmt/format.h>
#include <cctype>

#include "UsageError.h"

namespace velmar::cli {

namespace {

// The widest padding a pattern may ask for: more says nothing about a frame number.
constexpr std::size_t kMaxWidth = 20;

}  // namespace

FramePattern::FramePattern(const std::string& pattern) {
    const auto wrong = [&](const char* why) {
        return UsageError(fmt::format(
            "--frames needs OUT with one frame number, as %d or %03d (frame-%03d.png): '{}' {}",
            pattern, why));
    };
    bool numbered = false;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        // Text goes to m_before until the number has been read, then to m_after.
        std::string& text = numbered ? m_after : m_before;
        if (pattern[i] != '%') {
            text += pattern[i];
            continue;
        }
        if (i + 1 < pattern.size() && pattern[i + 1] == '%') {
            text += '%';
            ++i;
            continue;
        }
        if (numbered)
            throw wrong("has more than one");
        std::size_t at = i + 1;
        // "%0d" sets zero fill but leaves width 0, so it pads nothing.
        if (at < pattern.size() && pattern[at] == '0') {
            m_fill = '0';
            ++at;
        }
        while (at < pattern.size() && std::isdigit(static_cast<unsigned char>(pattern[at]))) {
            m_width = m_width * 10 + static_cast<std::size_t>(pattern[at] - '0');
            // Checked after each digit, so a long run of digits stops at 21 before m_width can
            // overflow.
            if (m_width > kMaxWidth)
                throw wrong("pads too wide");
            ++at;
        }
        if (at >= pattern.size() || pattern[at] != 'd')
            throw wrong("has a % that is not %d, %0Nd, %Nd or %%");
        numbered = true;
        // Leaves i on the 'd'; the loop's ++i steps past it.
        i = at;
    }
    if (!numbered)
        throw wrong("has none");
}

std::string FramePattern::name(std::uint64_t number) const {
    std::string digits = std::to_string(number);
    // A number wider than the width is kept whole: width 3 turns 7 into "007" but leaves 12345 as
    // it is.
    if (digits.size() < m_width)
        digits.insert(0, m_width - digits.size(), m_fill);
    return m_before + digits + m_after;
}

}  // namespace velmar::cli
