#pragma once

// Peak memory of one case, measured in a process of its own. A process's peak resident size
// only grows, so a figure read in the benchmark process would carry the peak of every case
// run before it. Instead the benchmark executable runs the case once more as a child
// (`velmar_bench --peak-of NAME`, see BenchMain.cpp) and reads the child's peak from wait4.
#include <map>
#include <string>

namespace velmar::bench {

// One run of a case, for its peak memory.
using OneShot = void (*)();

// The one-shot runs by case name.
std::map<std::string, OneShot>& oneShots();

// Registers a one-shot run; used as a static object.
struct OneShotRegistration {
    OneShotRegistration(const char* name, OneShot run) { oneShots()[name] = run; }
};

// Runs the case `name` once in a child of this executable and returns the child's peak
// resident memory in MiB; negative when the child failed.
double peakMiBInOwnProcess(const std::string& name);

// What a child started with --peak-of runs: the case, then it exits (status 0, or 1 for an
// unknown name).
int runOneShot(const std::string& name);

}  // namespace velmar::bench
