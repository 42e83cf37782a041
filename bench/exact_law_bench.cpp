// The time of the exact finite-N distribution that morvath-analyse compares a run with: the
// total energy of 10^4 at N = 1000 must take well under a second (a plain chain of N
// convolutions would take some 10^11 steps there); the largest total computed exactly,
// largestExactTotal, at N = 2 and N = 100 shows what a run at that size costs.
#include "ExactLaw.h"

#include <benchmark/benchmark.h>

namespace {

using namespace morvath::analysis;

void ParticleStateLaw(benchmark::State& state) {
  const int particles = static_cast<int>(state.range(0));
  const int totEnergy = static_cast<int>(state.range(1));
  for (auto _ : state)
    benchmark::DoNotOptimize(particleStateLaw(particles, totEnergy));
}

void AcceptanceRatio(benchmark::State& state) {
  const int particles = static_cast<int>(state.range(0));
  const int totEnergy = static_cast<int>(state.range(1));
  for (auto _ : state)
    benchmark::DoNotOptimize(exactAcceptanceRatio(particles, totEnergy));
}

BENCHMARK(ParticleStateLaw)
    ->Args({100, 2000})
    ->Args({1000, 10000})
    ->Args({2, largestExactTotal})
    ->Args({100, largestExactTotal})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(AcceptanceRatio)->Args({100, 2000})->Args({1000, 10000})->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
