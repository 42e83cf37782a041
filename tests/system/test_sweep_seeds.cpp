// The seed each sweep hands its generator (SweepSeeds), and what a run's seeds allow.
#include "SweepSeeds.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using morvath::SweepSeeds;

// Seeds "drawn afresh" that a test can foresee: 1000, 1001, ... for each SweepSeeds anew.
SweepSeeds::SeedDraw countingDraw() {
  return [next = 1000L]() mutable { return next++; };
}

struct SeedCase {
  const char* name;
  std::string generator;
  long firstSeed;
  std::vector<long> seeds; // of sweeps 1, 2, ... (sweepSeed(0), sweepSeed(1), ...)
};

void PrintTo(const SeedCase& c, std::ostream* out) { *out << c.name; }

const std::vector<SeedCase> seedCases = {
    {"Consecutive", "mt19937", 5, {5, 6, 7, 8}},
    {"FromZero", "ranlxd1", 0, {0, 1, 2}},
    {"WrapThenDrawn",
     "mt19937",
     LONG_MAX - 1,
     {LONG_MAX - 1, LONG_MAX, LONG_MIN, 1000, 1001, 1002}},
    {"LargestFirst", "taus2", LONG_MAX, {LONG_MAX, LONG_MIN, 1000, 1001}},
    {"Philox", "philox", 5, {1, 2, 3, 4}},
    {"PhiloxLargestKey", "philox", LONG_MAX, {1, 2, 3}},
};

class SweepSeedsOf : public testing::TestWithParam<SeedCase> {};

TEST_P(SweepSeedsOf, EachSweepTakesItsSeed) {
  const SeedCase& c = GetParam();
  SweepSeeds seeds(c.generator, 0, c.firstSeed, countingDraw());
  for (std::size_t k = 0; k < c.seeds.size(); ++k)
    EXPECT_EQ(seeds.sweepSeed(static_cast<std::int64_t>(k)), c.seeds[k]) << "after " << k;
}

// A run restored from what a checkpoint after k sweeps saved goes on with the same seeds, at
// every k, across the wrap as well: the checkpoint holds a seed drawn before it.
TEST_P(SweepSeedsOf, RestoredFromACheckpointTheSeedsGoOn) {
  const SeedCase& c = GetParam();
  const auto sweeps = static_cast<std::int64_t>(c.seeds.size());
  for (std::int64_t done = 0; done <= sweeps; ++done) {
    SweepSeeds run(c.generator, 0, c.firstSeed, countingDraw());
    for (std::int64_t k = 0; k < done; ++k)
      run.sweepSeed(k);
    SweepSeeds restored(c.generator, done, run.savedSeed(done), countingDraw());
    for (std::int64_t k = done; k < sweeps; ++k)
      EXPECT_EQ(restored.sweepSeed(k), run.sweepSeed(k)) << "restored after " << done;
  }
}

std::string caseName(const testing::TestParamInfo<SeedCase>& tested) { return tested.param.name; }

INSTANTIATE_TEST_SUITE_P(Seeds, SweepSeedsOf, testing::ValuesIn(seedCases), caseName);

// What a checkpoint saves: the next sweep's seed, or Philox's key whatever the sweeps done.
TEST(SweepSeeds, SavesTheNextSeedOrPhiloxsKey) {
  SweepSeeds gsl("mt19937", 0, 40, countingDraw());
  EXPECT_EQ(gsl.savedSeed(0), 40);
  EXPECT_EQ(gsl.savedSeed(3), 43);
  SweepSeeds philox("philox", 0, 40, countingDraw());
  EXPECT_EQ(philox.savedSeed(0), 40);
  EXPECT_EQ(philox.savedSeed(3), 40);
}

TEST(SweepSeeds, FirstDrawnSweep) {
  struct Case {
    std::string generator;
    long firstSeed;
    std::int64_t sweeps;
    std::optional<std::int64_t> drawnFrom;
  };
  const std::vector<Case> cases = {
      {"mt19937", 5, 1000, std::nullopt},
      {"mt19937", LONG_MAX - 998, 1000, std::nullopt}, // its last sweep takes LONG_MIN
      {"mt19937", LONG_MAX - 997, 1000, 1000},
      {"mt19937", LONG_MAX, 1000, 3},
      {"philox", LONG_MAX, 1000, std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(morvath::firstDrawnSweep(c.generator, c.firstSeed, c.sweeps), c.drawnFrom)
        << c.generator << " from " << c.firstSeed;
}

// Seeds beyond the period give the run of their remainder; below it, or without a period, the
// seed stays.
TEST(SweepSeeds, EffectiveSeed) {
  constexpr long bits32 = 1L << 32;
  struct Case {
    std::string generator;
    long seed;
    long effective;
  };
  const std::vector<Case> cases = {
      {"mt19937", 7, 7},
      {"mt19937", bits32 - 1, bits32 - 1},
      {"mt19937", bits32 + 7, 7},
      {"ranlxs1", (1L << 31) + 3, 3},
      {"philox", bits32 + 7, bits32 + 7},
      {"random-glibc2", LONG_MAX, LONG_MAX},
  };
  for (const Case& c : cases)
    EXPECT_EQ(morvath::effectiveSeed(c.generator, c.seed), c.effective)
        << c.generator << " " << c.seed;
}

// A drawn first seed leaves the run's consecutive seeds below the period, and below 2^53 where
// the generator tells every seed apart.
TEST(SweepSeeds, DrawnFirstSeedLimit) {
  constexpr std::uint64_t bits32 = std::uint64_t{1} << 32;
  EXPECT_EQ(morvath::drawnFirstSeedLimit("mt19937", 3000), bits32 - 3000);
  EXPECT_EQ(morvath::drawnFirstSeedLimit("mt19937", bits32 + 5), 1U);
  EXPECT_EQ(morvath::drawnFirstSeedLimit("philox", 3000), morvath::drawnSeedLimit - 3000);
}

} // namespace
