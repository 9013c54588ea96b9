// A batch split across workers on an object store: inputs listed from a bucket by a pattern,
// each of N workers (--shard K/N) converting its share into another folder of the bucket,
// every input done exactly once; against the tests' own S3 server on 127.0.0.1.
#include <fmt/format.h>
#include <gmock/gmock.h>

#include <algorithm>
#include <set>

#include "CliSupport.h"
#include "S3TestSupport.h"

using namespace velmar::test;

namespace {

// A 4 x 3 PPM whose first sample is `seed`.
std::vector<std::uint8_t> smallPpm(int seed) {
    const std::string header = "P6\n4 3\n255\n";
    std::vector<std::uint8_t> file(header.begin(), header.end());
    for (int i = 0; i < 4 * 3 * 3; ++i)
        file.push_back(static_cast<std::uint8_t>(seed + i));
    return file;
}

TEST(S3Batch, WorkersOfAJobArrayConvertABucketEachInputExactlyOnce) {
    VELMAR_SKIP_WITHOUT_S3_SERVER();
    S3Fixture s3({"--bucket", "bkt", "--user"});
    constexpr int kInputs = 100;
    std::vector<std::string> expected;
    for (int i = 0; i < kInputs; ++i) {
        const std::string name = fmt::format("img-{:03d}", i);
        s3.write("s3://bkt/raw/" + name + ".ppm", smallPpm(i));
        expected.push_back("s3://bkt/webp/" + name + ".webp");
    }
    s3.write("s3://bkt/raw/notes.txt", {'x'});

    const auto listed = runTool({"ls", "s3://bkt/raw/*.ppm"});
    ASSERT_EQ(listed.status, 0) << listed.err;
    EXPECT_EQ(std::count(listed.out.begin(), listed.out.end(), '\n'), kInputs);
    EXPECT_THAT(listed.out, ::testing::StartsWith("s3://bkt/raw/img-000.ppm\n"));

    std::multiset<std::string> written;
    for (int k = 1; k <= 4; ++k) {
        const auto worker = runTool({"encode", "s3://bkt/raw/*.ppm", "-o", "s3://bkt/webp/",
                                     "--shard", fmt::format("{}/4", k), "--lossy"});
        ASSERT_EQ(worker.status, 0) << worker.err;
        // Each output reported once, by its worker: about a quarter each.
        const auto lines = std::count(worker.err.begin(), worker.err.end(), '\n');
        EXPECT_EQ(lines, kInputs / 4) << worker.err;
        for (const auto& uri : expected) {
            if (worker.err.find(uri + ":") != std::string::npos)
                written.insert(uri);
        }
    }
    EXPECT_EQ(written, std::multiset<std::string>(expected.begin(), expected.end()));
    const auto outputs = runTool({"ls", "s3://bkt/webp/*"});
    ASSERT_EQ(outputs.status, 0) << outputs.err;
    std::string all;
    for (const auto& uri : expected)
        all += uri + "\n";
    EXPECT_EQ(outputs.out, all);
    // An output decodes back to its input's picture.
    const auto decoded = runTool({"decode", "s3://bkt/webp/img-007.webp", "-", "--to", "pam"});
    ASSERT_EQ(decoded.status, 0) << decoded.err;
    EXPECT_THAT(decoded.out, ::testing::StartsWith("P7\nWIDTH 4\nHEIGHT 3\n"));
}

TEST(S3Batch, ASharedBatchRefusesABadShareAndAPatternThatMatchesNothing) {
    VELMAR_SKIP_WITHOUT_S3_SERVER();
    S3Fixture s3({"--bucket", "bkt", "--user"});
    for (const char* share : {"0/4", "5/4", "1/0", "a/b", "1-4"}) {
        const auto run =
            runTool({"encode", "s3://bkt/raw/*.ppm", "-o", "s3://bkt/webp/", "--shard", share});
        EXPECT_EQ(run.status, 2) << share;
        EXPECT_THAT(run.err, ::testing::HasSubstr("--shard needs K/N")) << share;
    }
    const auto none = runTool({"encode", "s3://bkt/raw/*.ppm", "-o", "s3://bkt/webp/"});
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.err, "velmar: s3://bkt/raw/*.ppm: No input matches the pattern\n");
}

}  // namespace
