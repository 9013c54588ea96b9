#pragma once

#include <cstdint>
#include <string>

namespace velmar::cli {

// The names of the files of every frame, from a pattern with one printf-style number:
// "frame-%03d.png" names frame 7 "frame-007.png". "%d" takes the number as it is, "%Nd" pads it
// with spaces and "%0Nd" with zeros to N characters; "%%" is a "%".
class FramePattern {
public:
    // UsageError when the pattern has no number, more than one, or a "%" that is neither.
    explicit FramePattern(const std::string& pattern);

    std::string name(std::uint64_t number) const;

private:
    std::string m_before;
    std::string m_after;
    char m_fill = ' ';
    std::size_t m_width = 0;
};

}  // namespace velmar::cli
