/*
 * Checks how a batch of inputs is split among workers by a share k/n. parseShare reads the share
 * and refuses anything but two numbers with k from 1 to n, and shareOf picks worker k's inputs.
 */
#include "input/InputList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "UsageError.h"

using namespace velmar::cli;

namespace {

// N workers given 1/N to N/N do every input exactly once, in shares that differ by one at
// most, whatever order the inputs came in.
TEST(InputList, TheSharesOfABatchCoverItOnceAndEvenly) {
    for (const int count : {0, 1, 7, 100, 101}) {
        for (const int workers : {1, 2, 3, 4, 16}) {
            SCOPED_TRACE(std::to_string(count) + " inputs, " + std::to_string(workers));
            std::vector<std::string> inputs;
            // Inputs are added in descending order, in-(count-1) first, so the split cannot count
            // on them arriving sorted.
            for (int i = count; i-- > 0;)
                inputs.push_back("in-" + std::to_string(i));
            std::multiset<std::string> done;
            std::size_t smallest = SIZE_MAX, largest = 0;
            for (int k = 1; k <= workers; ++k) {
                const auto share = shareOf(inputs, {k, workers});
                done.insert(share.begin(), share.end());
                smallest = std::min(smallest, share.size());
                largest = std::max(largest, share.size());
            }
            // Comparing multisets catches both an input left out and one given to two workers; for
            // 101 inputs and 4 workers, the size check allows only shares of 25 or 26.
            EXPECT_EQ(done, std::multiset<std::string>(inputs.begin(), inputs.end()));
            EXPECT_LE(largest - smallest, 1u);
        }
    }
}

TEST(InputList, AShareIsKOfNWithOneAtMostKAtMostN) {
    EXPECT_EQ(parseShare("3/4").k, 3);
    EXPECT_EQ(parseShare("3/4").n, 4);
    for (const char* bad : {"0/4", "5/4", "1/0", "1", "a/b", "1/4/2", "-1/4", ""})
        EXPECT_THROW(parseShare(bad), UsageError) << bad;
}

}  // namespace
