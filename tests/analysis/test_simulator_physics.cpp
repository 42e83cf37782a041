// Statistical tests of the simulator itself: the gas model's own sweeps, seeded as the
// simulation seeds them, judged by the analysis. Every tolerance comes from the run's sample
// size and its measured autocorrelation (4 standard errors), plus, against the large-N forms,
// the finite-N differences worked out in test_exact_law.cpp. The seeds are fixed, so each
// outcome repeats exactly.
#include "CorrelatedMean.h"
#include "LargeN.h"
#include "MorvathSys.h"
#include "RunAnalysis.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using namespace morvath::analysis;

// The chi-square test's level: a correct simulator fails it for 1 seed in 1000.
constexpr double alpha = 1e-3;
constexpr double standardErrors = 4.0;

struct SimulatedRun {
  RunData data;
  std::vector<double> acceptedShares; // of each sampled sweep's trials
};

// The run's sweeps made by the model's `cycle`, one seed per sweep counting up from `seed` as
// the simulation does, particle 0 recorded after each. The model holds modelTotEnergy, which a
// test may set apart from the run's TotEnergy.
SimulatedRun simulate(const RunParameters& run, int modelTotEnergy, long seed) {
  int particles = run.particles, edge = run.maxEnergy, equilibration = run.equilibration;
  MorvathSys gas(particles, edge, modelTotEnergy);
  SimulatedRun result;
  RunRecorder recorder(run, lawOf(run));
  for (int block = 0; block < run.cycles; ++block)
    for (int sweep = 0; sweep < sweepsPerBlock; ++sweep) {
      const std::int64_t acceptedBefore = gas.GetAcceptedMoves();
      gas.cycle(block, equilibration, seed++);
      const Eigen::MatrixXi n = gas.GetMatrixParticles();
      recorder.add(
          {n(0, 0) * n(0, 0) + n(0, 1) * n(0, 1) + n(0, 2) * n(0, 2), n(0, 0), n(0, 1), n(0, 2)});
      if (block > equilibration)
        result.acceptedShares.push_back(
            static_cast<double>(gas.GetAcceptedMoves() - acceptedBefore) / (3.0 * particles));
    }
  const boost::multi_array<std::int64_t, 3> histogram = gas.GetPositionHist();
  std::vector<StateCount> rows;
  for (int x = 0; x < edge; ++x) // the order in which the simulation writes the rows
    for (int y = 0; y < edge; ++y)
      for (int z = 0; z < edge; ++z)
        if (histogram[x][y][z] > 0)
          rows.push_back({x * x + y * y + z * z, histogram[x][y][z]});
  EXPECT_EQ(rows.size(), recorder.sampledHistogram().size());
  result.data = recorder.finish(rows, false);
  return result;
}

// Ten particles at a total of 60 (T near 2.4): cold enough that the demon's lowest level, the
// one the broken rule adds, carries much weight. 48 sampled blocks, about 1 s in all.
const RunParameters tenParticles{10, 50, 10, 1, 60};

TEST(SimulatorPhysics, TenParticlesFollowTheExactLaw) {
  const RunSummary summary =
      analyseRun(tenParticles, lawOf(tenParticles), simulate(tenParticles, 60, 1000000).data);
  EXPECT_GE(summary.fitToLaw.pValue.value_or(-1.0), alpha) << summary.fitToLaw.missing;
  EXPECT_NEAR(summary.energy.mean, summary.law.meanEnergy(), standardErrors * summary.energy.error);
}

TEST(SimulatorPhysics, ADemonAllowedToReachZeroIsRejected) {
  // Accepting when TotEnergy - (energySys + dE) >= 0 is the model's own rule at a total one
  // higher: (TotEnergy + 1) - (energySys + dE) > 0. Judged as a run at TotEnergy, by the same
  // test as above.
  const RunSummary summary =
      analyseRun(tenParticles, lawOf(tenParticles), simulate(tenParticles, 61, 2000000).data);
  EXPECT_LT(summary.fitToLaw.pValue.value_or(1.0), alpha * alpha) << summary.fitToLaw.missing;
}

TEST(SimulatorPhysics, HundredParticlesAgreeWithTheLargeNTheory) {
  // T near 11; 99 sampled blocks, about 2 s.
  const RunParameters run{100, 100, 20, 1, 2000};
  const SimulatedRun simulated = simulate(run, run.totEnergy, 3000000);
  const RunSummary summary = analyseRun(run, lawOf(run), simulated.data);
  const double temperature = summary.impliedTemperature;
  const double perParticle = temperature / run.particles;

  // The large-N forms hold up to O(1/N): T and the mean energy within T/N, the acceptance
  // within 1/(2N), twice the estimate 1/(4N).
  ASSERT_TRUE(summary.fit.done) << summary.fit.missing;
  ASSERT_TRUE(summary.fit.error);
  EXPECT_NEAR(summary.fit.temperature, temperature,
              standardErrors * *summary.fit.error + perParticle);
  EXPECT_NEAR(summary.fit.temperature, summary.fit.reference, standardErrors * *summary.fit.error);
  EXPECT_NEAR(summary.energy.mean, meanParticleEnergy(temperature),
              standardErrors * summary.energy.error + perParticle);
  const MeanEstimate acceptance = correlatedMean(simulated.acceptedShares);
  EXPECT_NEAR(acceptance.mean, acceptanceRatio(temperature),
              standardErrors * acceptance.error + 0.5 / run.particles);

  // The exact laws hold with no allowance.
  ASSERT_TRUE(summary.exactAcceptance.has_value());
  EXPECT_NEAR(acceptance.mean, *summary.exactAcceptance, standardErrors * acceptance.error);
  EXPECT_NEAR(summary.energy.mean, summary.law.meanEnergy(), standardErrors * summary.energy.error);
  EXPECT_GE(summary.fitToLaw.pValue.value_or(-1.0), alpha) << summary.fitToLaw.missing;
}

} // namespace
