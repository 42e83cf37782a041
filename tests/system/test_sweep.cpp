#include "GslTypes.h"
#include "TrialDraws.h"
#include "system_helpers.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstdint>
#include <functional>
#include <limits>
#include <numeric>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace {

using namespace morvath;

// The quantum numbers of a two-particle system, particle 0 first.
Eigen::MatrixXi twoParticles(std::array<int, 6> numbers) {
  Eigen::MatrixXi matrix(2, 3);
  matrix << numbers[0], numbers[1], numbers[2], numbers[3], numbers[4], numbers[5];
  return matrix;
}

Eigen::MatrixXi oneParticle(int nx, int ny, int nz) {
  return (Eigen::MatrixXi(1, 3) << nx, ny, nz).finished();
}

// A sweep from a given state with a given seed; particle 0 is sampled (counter > equilibration).
MorvathSys sweptOnce(const MorvathSys& start, long seed) {
  MorvathSys sys = start;
  int counter = 3;
  int equilibration = 2;
  sys.cycle(counter, equilibration, seed);
  return sys;
}

} // namespace

TEST(applyTrial, WorkedExampleOfFourTrials) {
  struct Uniforms {
    double u1, u2, u3;
  };
  const std::array<Uniforms, 4> draws{
      {{0.30, 0.50, 0.20}, {0.70, 0.10, 0.90}, {0.90, 0.90, 0.40}, {0.20, 0.60, 0.50}}};
  struct Outcome {
    std::array<int, 6> after; // both particles after the trial
    int energySys;
    bool accepted;
  };
  struct Scenario {
    int totalEnergy;
    std::array<Outcome, 4> outcomes;
  };
  const std::array<Scenario, 2> scenarios{{
      // Demon 4: (0, ny) up costs 3 and leaves 1; particle 1's nx would become 0; particle 1's
      // nz up would cost 3 of the 1 left; (0, ny) down returns 3.
      {10,
       {{{{1, 2, 1, 1, 1, 1}, 9, true},
         {{1, 2, 1, 1, 1, 1}, 9, false},
         {{1, 2, 1, 1, 1, 1}, 9, false},
         {{1, 1, 1, 1, 1, 1}, 6, true}}}},
      // Demon 3: the first step up would leave it 0; every later trial is refused as well,
      // the last because particle 0's ny is still 1.
      {9,
       {{{{1, 1, 1, 1, 1, 1}, 6, false},
         {{1, 1, 1, 1, 1, 1}, 6, false},
         {{1, 1, 1, 1, 1, 1}, 6, false},
         {{1, 1, 1, 1, 1, 1}, 6, false}}}},
  }};
  for (const Scenario& scenario : scenarios) {
    MorvathSys sys = makeSystem(2, 3, scenario.totalEnergy);
    for (std::size_t t = 0; t < draws.size(); ++t) {
      SCOPED_TRACE(testing::Message()
                   << "total energy " << scenario.totalEnergy << ", trial " << t + 1);
      const Outcome& expected = scenario.outcomes[t];
      const std::int64_t acceptedBefore = sys.GetAcceptedMoves();
      sys.applyTrial(chooseTrial(draws[t].u1, draws[t].u2, draws[t].u3, 2));
      EXPECT_EQ(sys.GetMatrixParticles(), twoParticles(expected.after));
      EXPECT_EQ(sys.GetEnergySys(), expected.energySys);
      EXPECT_EQ(sys.GetAcceptedMoves() - acceptedBefore, expected.accepted ? 1 : 0);
      EXPECT_EQ(sys.GetTotMoves(), static_cast<std::int64_t>(t + 1));
    }
  }
}

TEST(applyTrial, AcceptanceBoundaries) {
  // One particle, from (1, 1, 1) with energy 3, brought into place by set-up moves.
  struct Case {
    const char* what;
    int totalEnergy;
    std::vector<TrialChoice> setUp;
    TrialChoice trial;
    bool accepted;
    int energyAfter;
  };
  for (const Case& c : {
           Case{"step up leaving the demon exactly 0", 6, {}, {0, 0, +1}, false, 3},
           Case{"step up leaving the demon 1", 7, {}, {0, 0, +1}, true, 6},
           Case{"1 -> 0 with all the energy there is", INT_MAX, {}, {0, 1, -1}, false, 3},
           Case{"2 -> 1 with the demon at 1", 7, {{0, 0, +1}}, {0, 0, -1}, true, 3},
           // From n = 2, dE = 2n + 1 = 5: the demon needs 2n + 2 = 6.
           Case{"2 -> 3 with the demon at 6", 12, {{0, 2, +1}}, {0, 2, +1}, true, 11},
           Case{"2 -> 3 with the demon at 5", 11, {{0, 2, +1}}, {0, 2, +1}, false, 6},
       }) {
    SCOPED_TRACE(c.what);
    MorvathSys sys = makeSystem(1, 3, c.totalEnergy);
    ASSERT_NO_FATAL_FAILURE(applyAccepted(sys, c.setUp));
    const Eigen::MatrixXi before = sys.GetMatrixParticles();
    const std::int64_t movesBefore = sys.GetTotMoves();
    const std::int64_t acceptedBefore = sys.GetAcceptedMoves();
    sys.applyTrial(c.trial);
    EXPECT_EQ(sys.GetTotMoves(), movesBefore + 1) << "every trial counts";
    EXPECT_EQ(sys.GetAcceptedMoves(), acceptedBefore + (c.accepted ? 1 : 0));
    EXPECT_EQ(sys.GetEnergySys(), c.energyAfter);
    if (!c.accepted) {
      EXPECT_EQ(sys.GetMatrixParticles(), before) << "a refused move is undone";
    }
  }
}

TEST(applyTrial, DecidesCorrectlyNearTheTopOfInt) {
  MorvathSys sys = makeSystem(1, 0, INT_MAX);
  ASSERT_NO_FATAL_FAILURE(applyAccepted(sys, moves(0, 0, +1, 46339)));
  // (46340, 1, 1): 46340² + 2 = 2147395602, leaving the demon 2147483647 - 2147395602 = 88045.
  ASSERT_EQ(sys.GetMatrixParticles(), oneParticle(46340, 1, 1));
  ASSERT_EQ(sys.GetEnergySys(), 2147395602);

  // nx up costs 2 · 46340 + 1 = 92681 > 88045: refused, although the new particle energy and
  // energySys + dE lie beyond INT_MAX. ny up costs 3 and is accepted.
  sys.applyTrial({0, 0, +1});
  EXPECT_EQ(sys.GetMatrixParticles(), oneParticle(46340, 1, 1));
  EXPECT_EQ(sys.GetEnergySys(), 2147395602);
  sys.applyTrial({0, 1, +1});
  EXPECT_EQ(sys.GetMatrixParticles(), oneParticle(46340, 2, 1));
  EXPECT_EQ(sys.GetEnergySys(), 2147395605);
  EXPECT_EQ(sys.GetAcceptedMoves(), 46339 + 1);
}

TEST(Max3, ReturnsLargestValue) {
  struct Case {
    int a, b, c, largest;
  };
  for (const Case& t : {Case{1, 2, 3, 3}, Case{3, 2, 1, 3}, Case{1, 3, 2, 3}, Case{-5, -7, -6, -5},
                        Case{4, 4, 4, 4}}) {
    int a = t.a, b = t.b, c = t.c;
    EXPECT_EQ(max3(a, b, c), t.largest) << t.a << " " << t.b << " " << t.c;
  }
}

TEST(Max3, EarlierArgumentWinsATie) {
  int a = 2, b = 2, c = 1;
  EXPECT_EQ(&max3(a, b, c), &a);
  int d = 1, e = 3, f = 3;
  EXPECT_EQ(&max3(d, e, f), &e);
  int g = 3, h = 1, i = 3;
  EXPECT_EQ(&max3(g, h, i), &g);
}

TEST(applySweep, SamplesParticleZeroAfterEquilibration) {
  // Histogram edge M = 10. The trials of the sweep place particle 0, then the sample is taken.
  struct Case {
    int counter, equilibration;
    std::vector<TrialChoice> trials;
    std::array<int, 3> state;
    bool counted, recorded;
  };
  for (const Case& c : {
           Case{3, 2, moves(0, 1, +1, 1), {1, 2, 1}, true, true},
           Case{2, 2, moves(0, 1, +1, 1), {1, 2, 1}, false, false}, // equal: not yet
           Case{-1, -2, {}, {1, 1, 1}, true, true},
           Case{3, 2, moves(0, 0, +1, 8), {9, 1, 1}, true, true},    // max3 = M - 1
           Case{3, 2, moves(0, 0, +1, 9), {10, 1, 1}, true, false},  // max3 = M
           Case{3, 2, moves(0, 2, +1, 10), {1, 1, 11}, true, false}, // max3 = M + 1
       }) {
    SCOPED_TRACE(testing::Message()
                 << "counter " << c.counter << ", equilibration " << c.equilibration << ", state "
                 << c.state[0] << " " << c.state[1] << " " << c.state[2]);
    MorvathSys sys = makeSystem(1, 10, 1000);
    sys.applySweep(c.trials, c.counter, c.equilibration);
    ASSERT_EQ(sys.GetMatrixParticles(), oneParticle(c.state[0], c.state[1], c.state[2]));
    EXPECT_EQ(sys.GetTotPos(), c.counted ? 1 : 0);
    const boost::multi_array<std::int64_t, 3> hist = sys.GetPositionHist();
    EXPECT_EQ(histogramTotal(hist), c.recorded ? 1 : 0);
    if (c.recorded) {
      EXPECT_EQ(hist[c.state[0]][c.state[1]][c.state[2]], 1);
    }
  }
}

TEST(applySweep, EdgesZeroAndOneNeverRecordButStillCount) {
  for (int edge : {0, 1}) {
    MorvathSys sys = makeSystem(1, edge, 1000);
    for (int sweep = 0; sweep < 5; ++sweep) {
      sys.applySweep({}, 1, 0); // particle 0 at (1, 1, 1): max3 = 1 is not below 0 or 1
    }
    EXPECT_EQ(sys.GetTotPos(), 5) << edge;
    EXPECT_EQ(histogramTotal(sys.GetPositionHist()), 0) << edge;
  }
}

// Seeds in every order the stream must take: runs of consecutive seeds, which the worker thread
// draws ahead, then a jump back, a repeat, the largest unsigned long followed by 0 (which GSL
// seeds as 4357), the largest long followed by the smallest.
std::vector<long> seedsInEveryOrder() {
  std::vector<long> seeds;
  for (long seed = 500; seed < 530; ++seed) {
    seeds.push_back(seed);
  }
  for (const long seed : {7L, 7L, 8L, 9L, 10L, 3L, -2L, -1L, 0L, 1L, 2L, LONG_MAX, LONG_MIN, 5L}) {
    seeds.push_back(seed);
  }
  return seeds;
}

std::vector<long> seedsFrom(long first, int count) {
  std::vector<long> seeds(static_cast<std::size_t>(count));
  std::iota(seeds.begin(), seeds.end(), first);
  return seeds;
}

// A gas swept by cycle, against the same gas given each seed's reference trials by hand.
struct SweepCase {
  const char* name;
  const char* rngType;      // GSL_RNG_TYPE at the first sweep; nullptr: unset
  const char* rngTypeLater; // GSL_RNG_TYPE from the second sweep on, which the gas must not read
  const gsl_rng_type* type; // the generator of the reference trials
  int particles; // 30000 take 90000 trials a sweep, several of the pieces the worker hands over
  std::vector<long> seeds;
  int copiedAfter; // sweeps after which a copy and a gas assigned over go on beside it; -1: none
};

void PrintTo(const SweepCase& c, std::ostream* out) { *out << c.name; }

const std::vector<SweepCase> sweepCases = {
    {"SeededMt19937", nullptr, nullptr, gsl_rng_mt19937, 6, {1, 2, 5000000000L}, -1},
    {"Mt19937OneParticle", nullptr, nullptr, gsl_rng_mt19937, 1, seedsInEveryOrder(), -1},
    {"Mt19937TenParticles", nullptr, nullptr, gsl_rng_mt19937, 10, seedsInEveryOrder(), -1},
    {"Mt19937ManyParticles", nullptr, nullptr, gsl_rng_mt19937, 3000, seedsInEveryOrder(), -1},
    // 90000 numbers, more than the caches hold: the sweep requests them ahead and refused moves
    // store nothing in the matrix.
    {"Mt19937BeyondTheCaches", nullptr, nullptr, gsl_rng_mt19937, 30000, seedsFrom(7, 3), -1},
    {"Taus2", "taus2", "taus2", gsl_rng_taus2, 10, seedsInEveryOrder(), -1},
    {"Ranlxd1ManyParticles", "ranlxd1", "ranlxd1", gsl_rng_ranlxd1, 3000, seedsFrom(500, 8), -1},
    {"TypeReadAtTheFirstSweepOnly", nullptr, "taus2", gsl_rng_mt19937, 10, seedsFrom(42, 3), -1},
    // After five consecutive seeds the original's worker draws ahead; the copies have none.
    {"CopiedMidRun", nullptr, nullptr, gsl_rng_mt19937, 10, seedsFrom(1000, 30), 5},
};

class SweepTrials : public testing::TestWithParam<SweepCase> {};

TEST_P(SweepTrials, AppliesEachSeedsTrialsThenSamples) {
  const SweepCase& c = GetParam();
  std::optional<ScopedEnv> variable;
  variable.emplace("GSL_RNG_TYPE", c.rngType);
  const MorvathSys start = makeSystem(c.particles, 6, 6 * c.particles + 20);
  MorvathSys byHand = start;
  std::vector<MorvathSys> gases{start};
  gases.reserve(3); // the gases stay where they are while the run goes on
  int counter = 3;
  int equilibration = 2;
  for (std::size_t sweep = 0; sweep < c.seeds.size(); ++sweep) {
    const long seed = c.seeds[sweep];
    SCOPED_TRACE(testing::Message() << "sweep " << sweep << ", seed " << seed);
    if (sweep == 1) {
      variable.emplace("GSL_RNG_TYPE", c.rngTypeLater);
    }
    if (static_cast<int>(sweep) == c.copiedAfter) {
      gases.push_back(gases.front());
      MorvathSys assigned = start; // Boost.MultiArray assigns equal shapes only
      assigned.cycle(counter, equilibration, 1);
      assigned.cycle(counter, equilibration, 2); // its own worker draws ahead from seed 3
      assigned = gases.front();
      gases.push_back(std::move(assigned));
    }
    byHand.applySweep(referenceChoices(c.type, static_cast<unsigned long>(seed), c.particles),
                      counter, equilibration);
    for (MorvathSys& gas : gases) {
      gas.cycle(counter, equilibration, seed);
      ASSERT_TRUE(sameState(gas, byHand)) << "gas " << &gas - gases.data();
    }
  }
  EXPECT_EQ(byHand.GetTotMoves(), 3 * c.particles * static_cast<std::int64_t>(c.seeds.size()));
  EXPECT_EQ(byHand.GetTotPos(), static_cast<std::int64_t>(c.seeds.size()));
  EXPECT_GT(byHand.GetAcceptedMoves(), 0);
}

INSTANTIATE_TEST_SUITE_P(Sweep, SweepTrials, testing::ValuesIn(sweepCases),
                         [](const testing::TestParamInfo<SweepCase>& param) {
                           return std::string(param.param.name);
                         });

TEST(Sweep, AHandedGeneratorTypeOutweighsTheEnvironment) {
  const ScopedEnv variable("GSL_RNG_TYPE", "ranlxd1");
  MorvathSys gas = makeSystem(10, 6, 200);
  MorvathSys byHand = gas;
  gas.useGenerator(generatorType(gsl_rng_taus2));
  int counter = 3;
  int equilibration = 2;
  for (long seed = 42; seed < 48; ++seed) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    if (seed == 44) {
      const MorvathSys copy = gas; // the type goes with a copy
      gas = copy;
    }
    if (seed == 46) {
      gas.useGenerator(generatorType(gsl_rng_mt19937));
    }
    const gsl_rng_type* const type = seed < 46 ? gsl_rng_taus2 : gsl_rng_mt19937;
    gas.cycle(counter, equilibration, seed);
    byHand.applySweep(referenceChoices(type, static_cast<unsigned long>(seed), 10), counter,
                      equilibration);
    ASSERT_TRUE(sameState(gas, byHand));
  }
}

// The sweeps price the quantum numbers that the energy in play can reach; each change of that
// energy between sweeps must price them again, or the gas would stop short of numbers it may
// now reach or read beyond the prices (numbers filled higher by hand).
struct PricingCase {
  const char* name;
  int totalEnergy;                        // at the start, numbers at 1
  std::function<void(MorvathSys&)> early; // before the third sweep
  std::function<void(MorvathSys&)> later; // before the sixth sweep
  int beyond;                             // a number the gas must pass, beyond the first prices
};

void PrintTo(const PricingCase& c, std::ostream* out) { *out << c.name; }

const std::vector<PricingCase> pricingCases = {
    {"MoreTotalEnergy", 31,
     [](MorvathSys& gas) {
       int energy = 40000;
       gas.SetTotEnergy(energy);
     },
     [](MorvathSys&) {}, 5},
    {"LessSystemEnergy", 31,
     [](MorvathSys& gas) {
       int steps = -10000;
       gas.SetEnergySys(steps);
     },
     [](MorvathSys&) {}, 5},
    {"LessSystemEnergyGivenAsDouble", 31,
     [](MorvathSys& gas) {
       double steps = -10000.5;
       gas.SetEnergySys(steps);
     },
     [](MorvathSys&) {}, 5},
    // Then the demon falls deep in debt: no number moves, and they lie beyond the square root
    // of the energy in play (5 minus the debt), which prices only up to 2.
    {"DemonInDebt", 31,
     [](MorvathSys& gas) {
       int energy = 40000;
       gas.SetTotEnergy(energy);
     },
     [](MorvathSys& gas) {
       int energy = 5;
       gas.SetTotEnergy(energy);
     },
     2},
    // The third sweep prices up to 296; filled, every number is 400.
    {"FilledHigher", 100000,
     [](MorvathSys& gas) {
       int steps = 4000;
       gas.SetEnergySys(steps);
     },
     [](MorvathSys& gas) { gas.FillPart(); }, 400},
};

class SweepPricing : public testing::TestWithParam<PricingCase> {};

TEST_P(SweepPricing, FollowsTheEnergyInPlay) {
  const PricingCase& c = GetParam();
  MorvathSys gas = makeSystem(10, 6, c.totalEnergy);
  MorvathSys byHand = gas;
  int counter = 3;
  int equilibration = 2;
  for (long seed = 1; seed <= 30; ++seed) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    for (MorvathSys* both : {&gas, &byHand}) {
      if (seed == 3) {
        c.early(*both);
      }
      if (seed == 6) {
        c.later(*both);
      }
    }
    gas.cycle(counter, equilibration, seed);
    byHand.applySweep(referenceChoices(gsl_rng_mt19937, static_cast<unsigned long>(seed), 10),
                      counter, equilibration);
    ASSERT_TRUE(sameState(gas, byHand));
  }
  EXPECT_GT(gas.GetMatrixParticles().maxCoeff(), c.beyond);
}

INSTANTIATE_TEST_SUITE_P(Sweep, SweepPricing, testing::ValuesIn(pricingCases),
                         [](const testing::TestParamInfo<PricingCase>& param) {
                           return std::string(param.param.name);
                         });

TEST(Sweep, KeepsTheInvariantsAfterEverySweep) {
  struct Case {
    int particles, totalEnergy, edge, sweeps;
  };
  for (const Case& c : {Case{1, 60, 8, 300}, Case{2, 10, 4, 300}, Case{10, 34, 5, 300},
                        Case{10, 200, 6, 300}, Case{50, 154, 4, 150}, Case{50, 5000, 12, 150}}) {
    SCOPED_TRACE(testing::Message() << c.particles << " particles, total energy " << c.totalEnergy);
    MorvathSys sys = makeSystem(c.particles, c.edge, c.totalEnergy);
    // The histogram as this test expects it, kept from the states seen after the sweeps.
    boost::multi_array<std::int64_t, 3> expectedHist(boost::extents[c.edge][c.edge][c.edge]);
    std::int64_t samples = 0;
    int equilibration = 1;
    for (int sweep = 0; sweep < c.sweeps; ++sweep) {
      int counter = sweep / 50; // blocks of 50 sweeps: sampling starts at sweep 100
      sys.cycle(counter, equilibration, 1000 + sweep);
      const Eigen::MatrixXi numbers = sys.GetMatrixParticles();
      ASSERT_EQ(numbers.rows(), c.particles);
      ASSERT_GE(numbers.minCoeff(), 1) << "sweep " << sweep;
      ASSERT_EQ(numbers.cwiseProduct(numbers).sum(), sys.GetEnergySys()) << "sweep " << sweep;
      ASSERT_GE(sys.GetTotEnergy() - sys.GetEnergySys(), 1) << "sweep " << sweep;
      ASSERT_EQ(sys.GetTotMoves(), std::int64_t{3} * c.particles * (sweep + 1));
      if (counter > equilibration) {
        ++samples;
        if (numbers.row(0).maxCoeff() < c.edge) {
          ++expectedHist[numbers(0, 0)][numbers(0, 1)][numbers(0, 2)];
        }
      }
      ASSERT_EQ(sys.GetTotPos(), samples);
    }
    EXPECT_EQ(sys.GetPositionHist(), expectedHist);
    EXPECT_GT(sys.GetAcceptedMoves(), 0);
    EXPECT_LT(sys.GetAcceptedMoves(), sys.GetTotMoves());
    EXPECT_EQ(sys.GetTotEnergy(), c.totalEnergy);
    EXPECT_EQ(sys.GetNumPart(), c.particles);
  }
}

TEST(Sweep, ADemonBelowFourUnitsFreezesTheGroundState) {
  // From (1, 1, 1) a step down gives 0 and the cheapest step up costs 3; the demon must keep
  // at least 1, so it needs 4 before anything can move.
  for (int particles : {1, 5}) {
    for (int demon = 1; demon <= 4; ++demon) {
      MorvathSys sys = makeSystem(particles, 3, 3 * particles + demon);
      int counter = 0;
      int equilibration = 0;
      for (long seed = 1; seed <= 20; ++seed) {
        sys.cycle(counter, equilibration, seed);
      }
      SCOPED_TRACE(testing::Message() << particles << " particles, demon " << demon);
      EXPECT_EQ(sys.GetAcceptedMoves() > 0, demon == 4);
      EXPECT_EQ(sys.GetTotMoves(), 20 * 3 * particles);
    }
  }
}

TEST(Sweep, EqualStatesAndSeedsGiveEqualChanges) {
  const MorvathSys start = makeSystem(10, 6, 200);
  const MorvathSys first = sweptOnce(start, 42);
  EXPECT_TRUE(sameState(first, sweptOnce(start, 42)));
  EXPECT_FALSE(sameState(first, start));
  EXPECT_FALSE(sameState(first, sweptOnce(start, 43))) << "another seed, other draws";

  // Whole runs from equal states with equal seeds stay equal.
  MorvathSys a = start;
  MorvathSys b = start;
  for (long seed = 100; seed < 120; ++seed) {
    a = sweptOnce(a, seed);
    b = sweptOnce(b, seed);
  }
  EXPECT_TRUE(sameState(a, b));
}

// cycle, the name kept for compatibility, is the sweep: the same changes, sampled by the same
// rule on the block's index, before, at and after the end of equilibration.
TEST(Sweep, CycleIsItsOldName) {
  const MorvathSys start = makeSystem(10, 6, 200);
  struct Case {
    const char* name;
    int block, equilibration;
  };
  for (const Case& c : {Case{"equilibrating", 1, 2}, Case{"last block of equilibration", 2, 2},
                        Case{"first sampled block", 3, 2}, Case{"no equilibration", 0, -1}}) {
    SCOPED_TRACE(c.name);
    MorvathSys swept = start;
    MorvathSys cycled = start;
    for (long seed = 7; seed < 12; ++seed) {
      swept.sweep(c.block, c.equilibration, seed);
      int counter = c.block;
      int equilibration = c.equilibration;
      cycled.cycle(counter, equilibration, seed);
    }
    EXPECT_TRUE(sameState(swept, cycled));
    EXPECT_FALSE(sameState(swept, start));
    EXPECT_EQ(swept.GetTotPos(), c.block > c.equilibration ? 5 : 0);
  }
}

TEST(Sweep, GslRngTypeSelectsTheGenerator) {
  const MorvathSys start = makeSystem(10, 6, 200);
  const auto sweepUnder = [&start](const char* type) {
    const ScopedEnv variable("GSL_RNG_TYPE", type);
    return sweptOnce(start, 42);
  };
  const MorvathSys byDefault = sweepUnder(nullptr);
  for (const char* type : {"taus2", "ranlxd2"}) {
    SCOPED_TRACE(type);
    const MorvathSys other = sweepUnder(type);
    EXPECT_FALSE(sameState(other, byDefault));
    EXPECT_TRUE(sameState(other, sweepUnder(type))) << "reproducible under the same type";
  }
  EXPECT_TRUE(sameState(sweepUnder("mt19937"), byDefault)) << "GSL's default is mt19937";
  EXPECT_TRUE(sameState(sweepUnder(nullptr), byDefault)) << "unset again, the default returns";
}

TEST(MoveCounters, HoldCountsBeyondTwoToThe31) {
  // Driving 3·10^9 real trials would take many seconds; the counters' type carries the claim,
  // and the sweep tests check that every trial and sample is counted exactly.
  const MorvathSys sys = makeSystem(1, 1, 10);
  for (const std::int64_t count : {sys.GetTotMoves(), sys.GetTotPos(), sys.GetAcceptedMoves()}) {
    EXPECT_EQ(count, 0);
  }
  using Count = decltype(sys.GetTotMoves());
  static_assert(std::is_same_v<Count, decltype(sys.GetTotPos())> &&
                std::is_same_v<Count, decltype(sys.GetAcceptedMoves())>);
  static_assert(std::numeric_limits<Count>::max() >= 3'000'000'000LL * 1'000'000,
                "counters must hold far more than 2^31 trials");
}
