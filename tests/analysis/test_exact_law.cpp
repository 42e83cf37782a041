// The exact finite-N laws: their building blocks against hand counts and enumeration of every
// joint state of tiny gases, their cost at large totals, and their approach to the large-N forms.
#include "BruteForce.h"
#include "ExactLaw.h"
#include "Exception.h"
#include "LargeN.h"
#include "StateCounts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

using namespace morvath::analysis;

struct Gas {
  int particles, totEnergy;
};

// Tiny gases from one particle (where the demon is the whole reservoir) to four, from nearly
// frozen to hot; each is enumerated state by state.
const std::vector<Gas> tinyGases = {{1, 12}, {1, 40}, {2, 20}, {2, 45}, {3, 30}, {4, 26}, {3, 10}};

// Gases of temperature near 8, from small to large N.
Gas gasAtTemperature8(int particles) {
  const double energy = particles * meanParticleEnergy(8.0) + meanDemonEnergy(8.0);
  return {particles, static_cast<int>(std::lround(energy))};
}

TEST(StateCounts, MatchHandCounts) {
  // 3: (1,1,1). 6: (1,1,2) in 3 orders. 9: (1,2,2) in 3. 11: (1,1,3) in 3. 12: (2,2,2).
  // 14: (1,2,3) in 6. Energies 0-2, 4, 5, 7, 8 are sums of no three positive squares.
  struct Case {
    int energy;
    std::int64_t states;
  };
  const std::vector<std::int64_t> counts = stateCounts(14);
  ASSERT_EQ(counts.size(), 15u);
  for (const Case c : {Case{3, 1},
                       {6, 3},
                       {9, 3},
                       {11, 3},
                       {12, 1},
                       {14, 6},
                       {0, 0},
                       {1, 0},
                       {2, 0},
                       {4, 0},
                       {5, 0},
                       {7, 0},
                       {8, 0}})
    EXPECT_EQ(counts[static_cast<std::size_t>(c.energy)], c.states) << "energy " << c.energy;
}

TEST(StateCounts, EdgeKeepsOnlyNumbersBelowIt) {
  // Edge 3 leaves the numbers 1 and 2: the 8 states of {1,2}³, at energies 3, 6, 9, 12 as
  // 1, 3, 3, 1. Energies 11 and 14 need a 3. Edges 1 and 0 leave no state.
  struct Case {
    int edge, energy;
    std::int64_t states;
  };
  for (const Case c : {Case{3, 3, 1},
                       {3, 6, 3},
                       {3, 9, 3},
                       {3, 12, 1},
                       {3, 11, 0},
                       {3, 14, 0},
                       {2, 3, 1},
                       {2, 6, 0},
                       {1, 3, 0},
                       {0, 3, 0}})
    EXPECT_EQ(stateCounts(14, c.edge)[static_cast<std::size_t>(c.energy)], c.states)
        << "edge " << c.edge << ", energy " << c.energy;
}

TEST(ExactLaw, ReservoirCountsMatchEnumeration) {
  for (const int numbers : {0, 1, 2, 5, 8}) {
    const int maxEnergy = 45;
    const std::vector<double> logWeights = logReservoirWeights(numbers, maxEnergy);
    const std::vector<std::int64_t> counted = enumerateReservoir(numbers, maxEnergy);
    ASSERT_EQ(logWeights.size(), counted.size());
    for (std::size_t y = 0; y < counted.size(); ++y) {
      if (counted[y] == 0) {
        EXPECT_EQ(logWeights[y], -INFINITY) << numbers << " numbers, energy " << y;
        continue;
      }
      const double count = static_cast<double>(counted[y]);
      EXPECT_NEAR(std::exp(logWeights[y]), count, 1e-9 * count)
          << numbers << " numbers, energy " << y;
    }
  }
}

TEST(ExactLaw, ParticleStateMatchesEnumerationOfJointStates) {
  for (const Gas gas : tinyGases) {
    const Enumeration all = enumerateGas(gas.particles, gas.totEnergy);
    const StateLaw law = particleStateLaw(gas.particles, gas.totEnergy);
    ASSERT_TRUE(law.isExact());
    const std::vector<std::int64_t> states = stateCounts(gas.totEnergy);
    double mean = 0.0;
    for (int e = 0; e <= gas.totEnergy; ++e) {
      // The enumeration counts joint states per energy; the law gives one state's share.
      const double enumerated =
          all.particleZeroEnergy[static_cast<std::size_t>(e)] / all.jointStates;
      const double lawShare =
          static_cast<double>(states[static_cast<std::size_t>(e)]) * law.probability(e);
      EXPECT_NEAR(lawShare, enumerated, 1e-10 + 1e-9 * enumerated)
          << "N = " << gas.particles << ", E = " << gas.totEnergy << ", energy " << e;
      mean += e * enumerated;
    }
    EXPECT_NEAR(law.meanEnergy(), mean, 1e-9 * mean) << "N = " << gas.particles;
  }
}

TEST(ExactLaw, AcceptanceMatchesEnumerationOfEveryTrial) {
  for (const Gas gas : tinyGases)
    EXPECT_NEAR(exactAcceptanceRatio(gas.particles, gas.totEnergy),
                enumerateGas(gas.particles, gas.totEnergy).acceptedShare, 1e-10)
        << "N = " << gas.particles << ", E = " << gas.totEnergy;
}

TEST(ExactLaw, FrozenGasAtTheLeastTotal) {
  // With E = 3N + 1 every particle sits in (1,1,1) and the demon holds 1: nothing moves.
  for (const int particles : {1, 4, 50}) {
    const StateLaw law = particleStateLaw(particles, 3 * particles + 1);
    EXPECT_DOUBLE_EQ(law.probability(3), 1.0) << particles;
    EXPECT_EQ(law.probability(6), 0.0) << particles;
    EXPECT_EQ(exactAcceptanceRatio(particles, 3 * particles + 1), 0.0) << particles;
  }
}

TEST(ExactLaw, RefusesTotalsWithoutRoomForTheDemon) {
  for (const Gas gas : {Gas{1, 3}, Gas{10, 30}, Gas{10, 12}, Gas{0, 10}}) {
    EXPECT_THROW(particleStateLaw(gas.particles, gas.totEnergy), velda::Exception) << gas.particles;
    EXPECT_THROW(exactAcceptanceRatio(gas.particles, gas.totEnergy), velda::Exception);
  }
}

TEST(ExactLaw, TotalOfTenThousandStaysExactAndNormalised) {
  // Its time is measured in bench/ (the exact-law case), not here.
  const StateLaw law = particleStateLaw(1000, 10000);
  const double acceptance = exactAcceptanceRatio(1000, 10000);
  ASSERT_TRUE(law.isExact());
  const std::vector<std::int64_t> states = stateCounts(law.highestEnergy());
  double total = 0.0;
  for (int e = 0; e <= law.highestEnergy(); ++e)
    total += static_cast<double>(states[static_cast<std::size_t>(e)]) * law.probability(e);
  EXPECT_NEAR(total, 1.0, 1e-9);
  EXPECT_GT(acceptance, 0.0);
  EXPECT_LT(acceptance, 1.0);
}

TEST(ExactLaw, ApproachesTheLargeNForms) {
  double previousAcceptanceGap = INFINITY;
  for (const int particles : {10, 100, 1000}) {
    const Gas gas = gasAtTemperature8(particles);
    const double temperature = impliedTemperature(gas.particles, gas.totEnergy);
    const StateLaw law = particleStateLaw(gas.particles, gas.totEnergy);
    // N <e> + <d> = E holds in both laws, so their mean energies differ by the difference of
    // the demon's means, divided by N; each mean is near T.
    EXPECT_NEAR(law.meanEnergy(), meanParticleEnergy(temperature), temperature / particles)
        << particles;
    // ln R(E - x) = ln R(E) - x/T - x²/(2 C T²) with the reservoir's heat capacity C ~ 3N/2.
    // With <n⁴> ~ 3T²/4 that moves the acceptance by about 1/(4N), and ln P at energies up to
    // 4T by about (4T)²/(2 C T²) ~ 5/N.
    const double acceptanceGap =
        std::abs(exactAcceptanceRatio(gas.particles, gas.totEnergy) - acceptanceRatio(temperature));
    EXPECT_LT(acceptanceGap, 1.0 / particles) << particles;
    EXPECT_LT(acceptanceGap, previousAcceptanceGap) << particles;
    previousAcceptanceGap = acceptanceGap;
    const double logZ = 3.0 * std::log(partitionSum(temperature));
    for (int e = 3; e <= 4 * temperature; ++e)
      EXPECT_NEAR(law.logProbability(e), -e / temperature - logZ, 30.0 / particles)
          << "N = " << particles << ", energy " << e;
  }
}

// Above 65536, where the analysis once took the large-N forms, against direct counts of the
// tuples of squares: particle 0's law at N = 2 (its reservoir, 3 numbers and the demon) and at
// N = 1 (the demon alone), each in the range of hot runs that the large-N form missed by 7%.
TEST(ExactLaw, AboveTheFormerLimitMatchesDirectCounts) {
  const int totEnergy = 70000;
  const std::vector<std::int64_t> states = stateCounts(totEnergy);
  for (const int particles : {1, 2}) {
    SCOPED_TRACE("N " + std::to_string(particles));
    const StateLaw law = particleStateLaw(particles, totEnergy);
    ASSERT_TRUE(law.isExact());
    const std::vector<std::int64_t> reservoir = enumerateReservoir(3 * particles - 3, totEnergy);
    double norm = 0.0, mean = 0.0;
    for (int e = 3; e <= totEnergy; ++e) {
      const double weight = static_cast<double>(states[static_cast<std::size_t>(e)]) *
                            static_cast<double>(reservoir[static_cast<std::size_t>(totEnergy - e)]);
      norm += weight;
      mean += weight * e;
    }
    mean /= norm;
    EXPECT_NEAR(law.meanEnergy(), mean, 1e-9 * mean);
    for (const int e : {3, 1001, 35000, 60003}) {
      const double counted =
          static_cast<double>(reservoir[static_cast<std::size_t>(totEnergy - e)]) / norm;
      EXPECT_NEAR(law.probability(e), counted, 1e-8 * counted) << "energy " << e;
    }
  }
}

TEST(ExactLaw, FallsBackToTheLargeNFormAboveTheLimit) {
  const Gas gas = gasAtTemperature8(1000);
  const StateLaw exact = particleStateLaw(gas.particles, gas.totEnergy);
  const StateLaw fallback = particleStateLaw(gas.particles, gas.totEnergy, gas.totEnergy - 1);
  EXPECT_TRUE(exact.isExact());
  EXPECT_FALSE(fallback.isExact());
  EXPECT_EQ(fallback.highestEnergy(), exact.highestEnergy());
  EXPECT_EQ(fallback.probability(2), 0.0);
  // As in ApproachesTheLargeNForms, at T = 8: ln P up to 4T within about 5/N, means within T/N.
  for (const int e : {3, 6, 20, 32})
    EXPECT_NEAR(fallback.logProbability(e), exact.logProbability(e), 30.0 / gas.particles)
        << "energy " << e;
  EXPECT_NEAR(fallback.meanEnergy(), exact.meanEnergy(), 8.0 / gas.particles);
}

} // namespace
