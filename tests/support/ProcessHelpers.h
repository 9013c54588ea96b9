#pragma once

#include <gtest/gtest.h>
#include <cstdlib>
#include <string>

#include "PluginFiles.h"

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

}  // namespace velmar::test
