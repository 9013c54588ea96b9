#pragma once

namespace velmar::test {

// The sanitizers take malloc over and map shadow memory for every allocation: a bound on
// resident memory or on the heap's own count holds for the code as shipped, not for an
// instrumented build, so the tests of such bounds skip there.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kMeasuresOwnMemory = false;
#else
inline constexpr bool kMeasuresOwnMemory = true;
#endif

}  // namespace velmar::test
