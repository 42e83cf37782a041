// How many batches a run's error bars and test use: pooled until each is 20 autocorrelation
// times long, none below 6 or after an equilibration shorter than 5 autocorrelation times, and
// a refusal that names the remedy; and the error bars never below what tau_int gives.
#include "RunAnalysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace morvath::analysis;

RunParameters runOf(int cycles) {
  RunParameters run;
  run.particles = 10;
  run.cycles = cycles;
  run.equilibration = 2;
  run.maxEnergy = 20;
  run.totEnergy = 200;
  return run;
}

TEST(BatchChoice, PoolsBatchesUntilTheyAreLongEnough) {
  struct Case {
    const char* what;
    std::int64_t samples;
    double tau;
    std::size_t planned;
    std::size_t batches; // 0: refused
    const char* says;    // in the refusal
  };
  const std::vector<Case> cases = {
      {"long run: all 40", 17000, 5.0, 40, 40, ""},
      {"exactly 20 tau each", 8000, 10.0, 40, 40, ""},
      {"batches of 20 tau: 20 of them", 4000, 10.0, 40, 20, ""},
      {"6 batches, the least", 1200, 10.0, 40, 6, ""},
      {"5.8 batches: too few", 1000, 8.6, 40, 0,
       "1000 sampled sweeps hold 5.8 batches of 20 tau_int, and an error bar needs 6; run at "
       "least 1.1 times longer (@cycles 5)"},
      {"tau 25: 5 times longer", 1000, 25.0, 40, 0,
       "hold 2.0 batches of 20 tau_int, and an error bar needs 6; run at least 3.0 times longer "
       "(@cycles 6)"},
      {"a run cut off after 100 sweeps: 4 batches of 25", 100, 0.5, 4, 0,
       "100 sampled sweeps are too few for 6 batches; run at least 1.5 times longer (@cycles 4)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const BatchChoice choice = chooseBatches(runOf(4), c.samples, {c.tau, 0, true}, c.planned);
    EXPECT_EQ(choice.batches, c.batches);
    EXPECT_EQ(choice.missing.empty(), c.batches > 0) << choice.missing;
    EXPECT_NE(choice.missing.find(c.says), std::string::npos) << choice.missing;
  }
}

TEST(BatchChoice, AnEquilibrationShorterThanFiveTauRefusesAll) {
  struct Case {
    const char* what;
    int equilibration;
    int cycles;
    double tau;
    const char* says; // in the refusal, "" when the batches are given
  };
  const std::vector<Case> cases = {
      {"the default run: 3000 sweeps, tau 7", 2, 20, 6.7, ""},
      {"a hot gas of 10: 3000 sweeps, tau 400", 2, 60, 400.0, ""},
      {"exactly 5 tau", 2, 100, 600.0, ""},
      {"just short of 5 tau", 2, 100, 601.0,
       "the 3000 sweeps left out for equilibration are 5.0 tau_int, fewer than the 5 the run "
       "needs to forget its start; run with @equilibration 3 (and @cycles 101 for as many "
       "sampled sweeps)"},
      {"the hot gas of 2: less than one tau", 2, 1000, 4691.5,
       "the 3000 sweeps left out for equilibration are 0.6 tau_int, fewer than the 5 the run "
       "needs to forget its start; run with @equilibration 23 (and @cycles 1021 for as many "
       "sampled sweeps)"},
      {"no equilibration block but block 0", 0, 50, 250.0,
       "the 1000 sweeps left out for equilibration are 4.0 tau_int, fewer than the 5 the run "
       "needs to forget its start; run with @equilibration 1 (and @cycles 51"},
      {"the hot gas of 2 equilibrated long enough", 200, 1200, 8300.0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunParameters run = runOf(c.cycles);
    run.equilibration = c.equilibration;
    const BatchChoice choice = chooseBatches(run, plannedSamples(run), {c.tau, 0, true}, 40);
    EXPECT_EQ(choice.missing, equilibrationTooShort(run, c.tau));
    if (*c.says == '\0') {
      EXPECT_GE(choice.batches, leastBatches) << choice.missing;
      continue;
    }
    EXPECT_EQ(choice.batches, 0u);
    EXPECT_NE(choice.missing.find(c.says), std::string::npos) << choice.missing;
  }
}

TEST(BatchChoice, AnUnsettledAutocorrelationRefusesAll) {
  const BatchChoice choice = chooseBatches(runOf(4), 1000, {3.0, 0, false}, 40);
  EXPECT_EQ(choice.batches, 0u);
  EXPECT_NE(choice.missing.find("does not die out within half of 1000 sampled sweeps; run at "
                                "least 4.0 times longer (@cycles 7)"),
            std::string::npos)
      << choice.missing;
}

TEST(ErrorFloor, TheLargerOfTheBatchErrorAndTauIntsOwn) {
  struct Case {
    const char* what;
    double batchError, tau, variance;
    std::int64_t samples;
    double error; // expected
    bool fromFloor;
  };
  // sqrt(2 tau var / n): tau 10, var 4 and n 1000 give sqrt(0.08).
  const std::vector<Case> cases = {
      {"batches see more than tau: theirs", 0.4, 10.0, 4.0, 1000, 0.4, false},
      {"equal: the batches'", std::sqrt(0.08), 10.0, 4.0, 1000, std::sqrt(0.08), false},
      {"batches understate the variance: the floor", 0.2, 10.0, 4.0, 1000, std::sqrt(0.08), true},
      {"uncorrelated samples: sqrt(var / n)", 0.01, 0.5, 4.0, 10000, 0.02, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const FlooredError error = flooredError(c.batchError, c.tau, c.variance, c.samples);
    EXPECT_NEAR(error.error(), c.error, 1e-12);
    EXPECT_EQ(error.fromFloor(), c.fromFloor);
    EXPECT_NEAR(error.scale(), c.error / c.batchError, 1e-12);
  }
}

// Particle 0 stays 50 sweeps in a state, then moves to another, so that tau_int is about 25
// sweeps; each of the 40 batches of 1000 sampled sweeps holds the same stretches in its own
// random order (ten at energy 3, nine at 12 and one at 12 or 6 by turns), so that the batch
// means hardly differ and their spread understates the variance of the mean many times over,
// as it does, less starkly, in a run whose energy happened to wander little.
RunData balancedStretches(const RunParameters& run) {
  RunRecorder recorder(run, lawOf(run));
  const SweepRecord low{3, 1, 1, 1}, middle{6, 1, 1, 2}, high{12, 2, 2, 2};
  for (std::int64_t sweep = 0; sweep < firstSampledIndex(run); ++sweep)
    recorder.add(low);
  std::mt19937 shuffle(2026);
  for (int batch = 0; batch < 40; ++batch) {
    std::vector<SweepRecord> stretches(10, low);
    stretches.insert(stretches.end(), 9, high);
    stretches.push_back(batch % 2 == 0 ? high : middle);
    std::shuffle(stretches.begin(), stretches.end(), shuffle);
    for (const SweepRecord& state : stretches)
      for (int sweep = 0; sweep < 50; ++sweep)
        recorder.add(state);
  }
  return recorder.finish(recorder.sampledHistogram(), false);
}

TEST(ErrorFloor, BatchesThatUnderstateTheVarianceGetTauIntsError) {
  RunParameters run = runOf(43); // 40000 sampled sweeps
  const RunData data = balancedStretches(run);
  const StateLaw law = lawOf(run);
  const RunSummary summary = analyseRun(run, law, data);
  ASSERT_EQ(summary.batching.batches, 40u) << summary.batching.missing;
  const double tau = summary.energy.autocorrelation.tau;
  EXPECT_GT(tau, 15.0);
  EXPECT_LT(tau, 35.0);
  const double floor = std::sqrt(2.0 * tau * law.energyVariance() / 40000.0);
  EXPECT_TRUE(summary.energyError.fromFloor());
  EXPECT_NEAR(summary.energy.error, floor, 1e-12 * floor);
  EXPECT_LT(summary.energyError.batches, floor / 5.0); // the fault the floor mends
  // The fitted temperature is a smooth function of the same mean: its jackknife error is
  // raised by the same factor.
  const TemperatureFit unraised = fitTemperature(data.batches, law, run.maxEnergy, true);
  ASSERT_TRUE(summary.fit.error && unraised.error);
  EXPECT_GT(*unraised.error, 0.0);
  EXPECT_NEAR(*summary.fit.error, *unraised.error * floor / summary.energyError.batches,
              1e-9 * *summary.fit.error);
}

} // namespace
