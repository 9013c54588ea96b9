// The benchmarks, or with `--peak-of NAME` one run of a case whose peak memory the parent
// reads (PeakMemory.h).
#include <benchmark/benchmark.h>
#include <cstring>

#include "PeakMemory.h"

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--peak-of") == 0)
        return velmar::bench::runOneShot(argv[2]);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
