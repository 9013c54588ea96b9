#pragma once

#include <gtest/gtest.h>
#include <cstdlib>
#include <string>

#include "ProcessRunner.h"

namespace velmar::test {

// Runs `body` in a forked child, for state that lives once per process (the plugin's
// logger); the test fails unless the child recorded no failure.
template <typename Body>
void inFreshProcess(Body body) {
    EXPECT_EXIT(
        {
            body();
            std::exit(::testing::Test::HasFailure() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

// True when the library's dynamic symbol table has `symbol` as initialised data.
inline bool exportsDataSymbol(const std::string& library, const std::string& symbol) {
    return runProcess({"nm", "-D", library}).out.find(" D " + symbol + "\n") != std::string::npos;
}

}  // namespace velmar::test
