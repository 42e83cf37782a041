/*
 * Compares the energy-level counts a gas gathers while sweeping with counts made the slow way from
 * its visible state. After a sampled sweep the tests pass the gas to BruteForceLevels, which reads
 * its energies and numbers afresh, so both sides must see the same sweeps in the same order.
 * takeSampledLevels hands over the gas's own counts and empties them, so the reference has to be
 * cleared alongside when the run goes on. The last two tests exercise LevelCounts alone, with low
 * and very high levels, removals and clearing.
 */
#include "GslTypes.h"
#include "TrialDraws.h"
#include "system_helpers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace morvath;

// Counts per energy, the nonzero ones, as MorvathSys lists them.
using Counts = MorvathSys::LevelCountList;

void addAt(std::map<std::int64_t, std::int64_t>& counts, std::int64_t energy, std::int64_t amount) {
  counts[energy] += amount;
}

// The map yields its levels in ascending order, each once, which is the form the gas's lists are
// compared in. It would pass on a zero count, but the reference only ever adds positive amounts.
Counts listed(const std::map<std::int64_t, std::int64_t>& counts) {
  return Counts(counts.begin(), counts.end());
}

// The occupation of each energy level counted afresh from the particles' numbers.
std::map<std::int64_t, std::int64_t> recountedOccupation(const MorvathSys& gas) {
  const Eigen::MatrixXi numbers = gas.GetMatrixParticles();
  std::map<std::int64_t, std::int64_t> occupation;
  for (Eigen::Index i = 0; i < numbers.rows(); ++i) {
    // Cast before squaring, so that squares and sum are formed in 64 bits; (1, 2, 1) gives 1 + 4 +
    // 1 = 6.
    const std::int64_t energy = numbers.row(i).cast<std::int64_t>().squaredNorm();
    addAt(occupation, energy, 1);
  }
  return occupation;
}

// What sampling is to count, kept the slow way: the demon's energy after every sampled sweep,
// and a full recount of the gas after every gasSampleStride-th of them.
struct BruteForceLevels {
  std::map<std::int64_t, std::int64_t> demon;
  std::map<std::int64_t, std::int64_t> gas;
  std::int64_t samples = 0; // of the whole run: taking the counts does not restart the stride

  void sample(const MorvathSys& sampled) {
    addAt(demon, std::int64_t{sampled.GetTotEnergy()} - sampled.GetEnergySys(), 1);
    // The increment must happen on each sample, before the early return, or the stride would never
    // advance. The demon is already counted by then; only the gas waits for the stride.
    if (++samples % MorvathSys::gasSampleStride != 0) {
      return;
    }
    for (const auto& [energy, count] : recountedOccupation(sampled)) {
      addAt(gas, energy, count);
    }
  }
  void taken() {
    demon.clear();
    gas.clear();
  }
};

struct LevelCase {
  std::string name;
  int particles;
  int totalEnergy;
  bool philox;
  int sweeps;
  int equilibration;            // sweeps with counter <= equilibration are not sampled
  bool takenEverySweep = false; // else once, at the end
};

class SampledLevels : public testing::TestWithParam<LevelCase> {};

TEST_P(SampledLevels, MatchARecountAfterEverySweep) {
  const LevelCase& c = GetParam();
  MorvathSys gas = makeSystem(c.particles, 10, c.totalEnergy);
  gas.useGenerator(c.philox ? philoxGenerator(7) : generatorType(gsl_rng_mt19937));
  BruteForceLevels expected;
  int equilibration = c.equilibration;
  for (int sweep = 0; sweep < c.sweeps; ++sweep) {
    SCOPED_TRACE("sweep " + std::to_string(sweep));
    gas.cycle(sweep, equilibration, sweep + 1);
    // The same rule as the gas applies to its counter. With equilibration 2 and 30 sweeps, sweeps
    // 3 to 29 give 27 samples; with equilibration 20 and 10 sweeps there are none, and both lists
    // must be empty.
    if (sweep > c.equilibration) {
      expected.sample(gas);
    }
    if (c.takenEverySweep) {
      // Taken after unsampled sweeps as well, when both lists must be empty. After a sampled sweep
      // off the stride, the demon list holds one entry and the gas list none.
      const MorvathSys::SampledLevels taken = gas.takeSampledLevels();
      ASSERT_EQ(taken.demon, listed(expected.demon));
      ASSERT_EQ(taken.gas, listed(expected.gas));
      expected.taken();
    }
  }
  const MorvathSys::SampledLevels taken = gas.takeSampledLevels();
  EXPECT_EQ(taken.demon, listed(expected.demon));
  EXPECT_EQ(taken.gas, listed(expected.gas));
  // A second taking with no sweep in between must find nothing left.
  const MorvathSys::SampledLevels again = gas.takeSampledLevels();
  EXPECT_TRUE(again.demon.empty());
  EXPECT_TRUE(again.gas.empty());
}

// Beyond 64 · 1024 numbers the sweeps take their other loop (applyDrawnTrials).
INSTANTIATE_TEST_SUITE_P(
    Gases, SampledLevels,
    testing::Values(LevelCase{"OneParticle", 1, 40, false, 30, 2},
                    LevelCase{"TenParticlesHot", 10, 200, false, 40, 5},
                    LevelCase{"TenParticlesCold", 10, 33, true, 40, 5},
                    LevelCase{"NothingSampled", 10, 200, false, 10, 20},
                    LevelCase{"HundredParticlesPhilox", 100, 3000, true, 20, 0},
                    LevelCase{"TenParticlesTakenEverySweep", 10, 200, false, 40, 5, true},
                    LevelCase{"ThousandParticlesTakenEverySweep", 1000, 30000, true, 10, 0, true},
                    LevelCase{"BeyondTheCaches", 22000, 22000 * 20, true, 10, 0}),
    [](const testing::TestParamInfo<LevelCase>& param) { return param.param.name; });

TEST(SampledLevels, TrialsAppliedOneByOneKeepTheSameCounts) {
  MorvathSys gas = makeSystem(3, 10, 60);
  BruteForceLevels expected;
  gsl_rng* generator = gsl_rng_alloc(gsl_rng_mt19937);
  gsl_rng_set(generator, 11);
  for (int sweep = 0; sweep < 50; ++sweep) {
    std::vector<TrialChoice> choices;
    for (int i = 0; i < 9; ++i) {
      // Drawn in separate statements because the order in which function arguments are evaluated
      // is unspecified; drawn inside the call, the three numbers could swap roles.
      const double u1 = gsl_rng_uniform(generator);
      const double u2 = gsl_rng_uniform(generator);
      const double u3 = gsl_rng_uniform(generator);
      choices.push_back(chooseTrial(u1, u2, u3, 3));
    }
    // Nine trials for three particles, applied directly rather than through cycle; counter 1
    // exceeds equilibration 0, so each of the 50 sweeps is sampled.
    gas.applySweep(choices, 1, 0);
    expected.sample(gas);
  }
  gsl_rng_free(generator);
  const MorvathSys::SampledLevels taken = gas.takeSampledLevels();
  EXPECT_EQ(taken.demon, listed(expected.demon));
  EXPECT_EQ(taken.gas, listed(expected.gas));
}

TEST(SampledLevels, AStateSetByHandKeepsTheCountsSampledBefore) {
  MorvathSys gas = makeSystem(4, 10, 120);
  gas.useGenerator(generatorType(gsl_rng_mt19937));
  BruteForceLevels expected;
  int counter = 1;
  int equilibration = 0;
  for (int sweep = 0; sweep < 10; ++sweep) {
    gas.cycle(counter, equilibration, sweep);
    expected.sample(gas);
  }
  int steps = 10; // back to a filled state of energy 30
  gas.SetEnergySys(steps);
  // Changes the numbers outside a sweep. Later samples must count the new state, while the ten
  // samples already gathered stay, and the stride runs on from them.
  gas.FillPart();
  for (int sweep = 10; sweep < 20; ++sweep) {
    gas.cycle(counter, equilibration, sweep);
    expected.sample(gas);
  }
  // Taken only here, so the lists must hold the sum of the 20 samples from both halves.
  const MorvathSys::SampledLevels taken = gas.takeSampledLevels();
  EXPECT_EQ(taken.demon, listed(expected.demon));
  EXPECT_EQ(taken.gas, listed(expected.gas));
}

TEST(LevelCounts, HoldLowAndHighLevelsAlike) {
  struct Addition {
    std::int64_t level;
    std::int64_t amount;
  };
  struct Case {
    const char* name;
    std::vector<Addition> additions;
    Counts nonzero;
  };
  const std::int64_t high = std::int64_t{1} << 40; // beyond any vector of counts
  const std::vector<Case> cases{
      {"Nothing", {}, {}},
      {"LowLevels", {{3, 2}, {0, 1}, {3, 5}}, {{0, 1}, {3, 7}}},
      {"CountsBackToZeroAreNotListed", {{6, 1}, {6, -1}, {9, 4}}, {{9, 4}}},
      {"HighLevelsAfterTheLow",
       {{high, 3}, {5, 1}, {high + 1, 2}},
       {{5, 1}, {high, 3}, {high + 1, 2}}},
      {"HighLevelBackToZero", {{high, 3}, {high, -3}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LevelCounts counts;
    for (const Addition& addition : c.additions) {
      counts.add(addition.level, addition.amount);
    }
    // The list ascends by level whatever the order of adding: high, 5, high + 1 comes out as 5,
    // high, high + 1. A level brought back to zero, such as 6 with +1 and -1, is left out.
    EXPECT_EQ(counts.nonzero(), c.nonzero);
    for (const auto& [level, count] : c.nonzero) {
      EXPECT_EQ(counts.at(level), count);
    }
    EXPECT_EQ(counts.at(high + 7), 0);
    // Neither high + 7 nor 1000 is added in any case, so reading a level that was never counted
    // must give 0 in both ranges.
    EXPECT_EQ(counts.at(1000), 0);
    counts.clear();
    EXPECT_TRUE(counts.nonzero().empty());
  }
}

TEST(LevelCounts, StartAfreshAfterClearingAtAnyLevel) {
  LevelCounts counts;
  counts.add(10, 5);
  // Counts written straight through denseThrough, indexed by level, must be cleared just like
  // those given to add.
  counts.denseThrough(40)[40] += 2;
  counts.clear();
  counts.add(3, 1);
  EXPECT_EQ(counts.nonzero(), (Counts{{3, 1}}));
  EXPECT_EQ(counts.at(10), 0);
  EXPECT_EQ(counts.at(40), 0);
  counts.add(40, 1); // a level counted before the clearing starts from zero again
  // Asking only through level 10 must not lose the count at 40. Leftovers from before the clearing
  // would show up as 5 + 4 = 9 at level 10 and 2 + 1 = 3 at level 40.
  counts.denseThrough(10)[10] += 4;
  EXPECT_EQ(counts.nonzero(), (Counts{{3, 1}, {10, 4}, {40, 1}}));
}

} // namespace
