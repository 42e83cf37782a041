// A gas of 2^21 + 3 particles: the products u1 · numPart that choose a particle are no longer
// exact in the vector kernels' arithmetic, and a sweep's 3N trials pass the caches. Seconds per
// instruction set and about 100 MB, so apart from the fast tests.
#include "KernelPaths.h"

#include <gtest/gtest.h>

namespace {

using namespace morvath;

class LargeGasKernelPath : public KernelPath {};

TEST_P(LargeGasKernelPath, TrialDrawsGiveGslsTrials) {
  expectGslsTrials(gsl_rng_mt19937, (1 << 21) + 3, GetParam(), {41, 0});
}

INSTANTIATE_TEST_SUITE_P(EveryPath, LargeGasKernelPath, everyPath, pathName);

} // namespace
