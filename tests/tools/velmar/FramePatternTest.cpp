/*
 * Checks that a frame-file pattern holds exactly one %d, optionally with a zero flag and a width,
 * and that it names frames as printf would. %% stays a literal percent, a width pads with spaces
 * or zeros, and a number wider than its width is kept whole, as 1234 in %03d. Patterns with no
 * number, two numbers, another conversion, a dangling percent or a width of 21 are refused.
 */
#include "FramePattern.h"

#include <gtest/gtest.h>

#include "UsageError.h"

using namespace velmar::cli;

namespace {

TEST(FramePattern, NamesEachFrameAsPrintfWould) {
    const struct {
        const char* pattern;
        std::uint64_t number;
        const char* name;
    } cases[] = {
        {"frame-%d.png", 7, "frame-7.png"},         {"frame-%03d.png", 7, "frame-007.png"},
        {"frame-%03d.png", 1234, "frame-1234.png"}, {"%3d.pam", 12, " 12.pam"},
        {"100%%/%d%%.ppm", 2, "100%/2%.ppm"},       {"%d", 1, "1"},
        {"dir/%0d.webp", 5, "dir/5.webp"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(FramePattern(c.pattern).name(c.number), c.name);
    }
}

TEST(FramePattern, RefusesPatternsWithoutOneFrameNumber) {
    for (const char* pattern : {"frame.png", "%d-%d.png", "%s.png", "%", "frame-%", "%03", "%x.png",
                                "%%d.png", "%021d.png"}) {
        SCOPED_TRACE(pattern);
        EXPECT_THROW(FramePattern{pattern}, UsageError);
    }
}

}  // namespace
