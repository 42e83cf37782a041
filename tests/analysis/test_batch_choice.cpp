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

// The words "@equilibration E" and "@cycles C" of a remedy, or the run's own where it names
// none.
RunParameters remedyOf(RunParameters run, const std::string& missing) {
  const std::string::size_type words = missing.find("run again with");
  EXPECT_NE(words, std::string::npos) << missing;
  const auto valueAfter = [&](const std::string& name, int fallback) {
    const std::string::size_type at = missing.find(name + " ", words);
    return at == std::string::npos ? fallback : std::stoi(missing.substr(at + name.size() + 1));
  };
  run.equilibration = valueAfter("@equilibration", run.equilibration);
  run.cycles = valueAfter("@cycles", run.cycles);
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
       "1000 sampled sweeps hold 5.8 batches of 20 tau_int, where an error bar needs 6; run "
       "again with @cycles "},
      {"tau 25", 1000, 25.0, 40, 0,
       "hold 2.0 batches of 20 tau_int, where an error bar needs 6; run again with @cycles "},
      {"a run cut off after 100 sweeps: 4 batches of 25", 100, 0.5, 4, 0,
       "100 sampled sweeps are too few for 6 batches; run again with @cycles 4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const BatchChoice choice = chooseBatches(runOf(4), c.samples, {c.tau, 0, true}, c.planned);
    EXPECT_EQ(choice.batches, c.batches);
    EXPECT_EQ(choice.missing.empty(), c.batches > 0) << choice.missing;
    EXPECT_NE(choice.missing.find(c.says), std::string::npos) << choice.missing;
  }
}

// A refusal names every rule the run fails, and one run that passes them all.
TEST(BatchChoice, TheRemedyNamesEveryFailedRule) {
  const std::string early = "left out for equilibration are";
  const std::string few = "batches of 20 tau_int, where an error bar needs 6";
  struct Case {
    const char* what;
    int equilibration, cycles;
    double tau;
    bool tooEarly, tooFew;
  };
  const std::vector<Case> cases = {
      {"the default run: 3000 sweeps, tau 7", 2, 20, 6.7, false, false},
      {"a hot gas of 10: 3000 sweeps, tau 400", 2, 60, 400.0, false, false},
      {"exactly 5 tau", 2, 100, 600.0, false, false},
      {"just short of 5 tau", 2, 100, 601.0, true, false},
      {"the hot gas of 2: less than one tau", 2, 1000, 4691.5, true, false},
      {"too short only", 2, 20, 256.7, false, true},
      {"not equilibrated and too short", 0, 20, 256.7, true, true},
      {"the hot gas of 2, 200 blocks", 2, 200, 7500.0, true, true},
      {"the hot gas of 2 equilibrated long enough", 200, 1200, 8300.0, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunParameters run = runOf(c.cycles);
    run.equilibration = c.equilibration;
    const BatchChoice choice = chooseBatches(run, plannedSamples(run), {c.tau, 0, true}, 40);
    EXPECT_EQ(choice.missing.find(early) != std::string::npos, c.tooEarly) << choice.missing;
    EXPECT_EQ(choice.missing.find(few) != std::string::npos, c.tooFew) << choice.missing;
    EXPECT_EQ(choice.batches == 0, c.tooEarly || c.tooFew);
    if (choice.batches > 0)
      continue;
    EXPECT_EQ(choice.missing.find(equilibrationTooShort(run, c.tau)), 0u) << choice.missing;
    // The remedy's run passes both rules at the tau_int this run measured and well beyond it.
    const RunParameters remedy = remedyOf(run, choice.missing);
    EXPECT_GE(remedy.equilibration, run.equilibration);
    EXPECT_GE(plannedSamples(remedy), plannedSamples(run));
    const double room =
        1.0 + remedyMargin * tauScatter(c.tau, static_cast<double>(plannedSamples(run)));
    const BatchChoice followed =
        chooseBatches(remedy, plannedSamples(remedy), {c.tau * room, 0, true}, 40);
    EXPECT_GE(followed.batches, leastBatches) << followed.missing;
  }
}

TEST(BatchChoice, TheEquilibrationRuleCountsTheBlocksLeftOut) {
  RunParameters run = runOf(100);
  EXPECT_EQ(equilibrationTooShort(run, 600.0), "");
  EXPECT_EQ(equilibrationTooShort(run, 601.0),
            "the 3000 sweeps left out for equilibration are 5.0 tau_int, fewer than the 5 the "
            "run needs to forget its start");
  run.equilibration = 0;
  EXPECT_EQ(equilibrationTooShort(run, 250.0),
            "the 1000 sweeps left out for equilibration are 4.0 tau_int, fewer than the 5 the "
            "run needs to forget its start");
}

// A remedy allows for the scatter of the run's own tau_int: the shorter the run, the more room.
TEST(BatchChoice, TheRemedyAllowsForTauIntsScatter) {
  const RunParameters run = runOf(20);
  double previous = 0.0;
  for (const std::int64_t samples : {4000, 8000, 17000}) { // tau 100: 40, 80, 170 tau
    const RunLength length = remedyLength(run, samples, 100.0);
    const double sampled = static_cast<double>((length.cycles - length.equilibration - 1) * 1000);
    EXPECT_GT(sampled, 120.0 * 100.0 * 1.5) << samples; // well beyond the bare threshold
    if (previous > 0.0) {
      EXPECT_LE(sampled, std::max(previous, static_cast<double>(samples)) + 1000.0) << samples;
    }
    previous = sampled;
  }
  EXPECT_NEAR(tauScatter(100.0, 120000.0), std::sqrt(2.0 * 1201.0 / 120000.0), 1e-12);
}

TEST(BatchChoice, AnUnsettledAutocorrelationRefusesAll) {
  struct Case {
    const char* what;
    int cycles;
    std::int64_t samples;
    double tau; // summed so far
    std::vector<std::string> says;
  };
  const std::vector<Case> cases = {
      {"4 times longer",
       4,
       1000,
       3.0,
       {"does not die out within half of 1000 sampled sweeps; run again with @cycles 7 (or "
        "extend this run: morvath --continue FOLDER @cycles 7)"}},
      // The time summed so far already outlasts the equilibration: both named, one run for both.
      {"and too short an equilibration",
       50,
       47000,
       5347.0,
       {"does not die out within half of 47000 sampled sweeps, and the 3000 sweeps left out for "
        "equilibration are 0.6 tau_int",
        "run again with @equilibration 54 @cycles 243"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const BatchChoice choice = chooseBatches(runOf(c.cycles), c.samples, {c.tau, 0, false}, 40);
    EXPECT_EQ(choice.batches, 0u);
    for (const std::string& text : c.says)
      EXPECT_NE(choice.missing.find(text), std::string::npos) << choice.missing;
  }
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

// The floor's variance is the law's the run is compared with: at N = 2 and TotEnergy 70000 the
// exact law's, sd 15124, where the canonical law at the implied temperature has 21387.
TEST(ErrorFloor, UsesTheExactLawsVarianceAboveTheFormerLimit) {
  RunParameters run = runOf(43);
  run.particles = 2;
  run.totEnergy = 70000;
  const StateLaw law = lawOf(run);
  ASSERT_TRUE(law.isExact());
  EXPECT_NEAR(std::sqrt(law.energyVariance()), 15124.0, 1.0);
  const RunSummary summary = analyseRun(run, law, balancedStretches(run));
  ASSERT_TRUE(summary.energyError.fromFloor()) << summary.batching.missing;
  const double tau = summary.energy.autocorrelation.tau;
  EXPECT_NEAR(summary.energyError.floor, std::sqrt(2.0 * tau * law.energyVariance() / 40000.0),
              1e-9 * summary.energyError.floor);
}

// Above the exact range the large-N law stands in only where it is close enough: at N = 2 it
// may be off by far more than a tenth of the error bar, so the mean energy and the fitted
// temperature are not compared and the histogram is not tested; at N = 1000 it is close.
TEST(LargeNReference, ComparedOnlyWhereItsErrorIsNegligible) {
  struct Case {
    int particles;
    bool compared;
  };
  for (const Case c : {Case{2, false}, Case{1000, true}}) {
    SCOPED_TRACE("N " + std::to_string(c.particles));
    RunParameters run = runOf(43);
    run.particles = c.particles;
    run.totEnergy = largestExactTotal + 1000;
    const StateLaw law = lawOf(run);
    ASSERT_FALSE(law.isExact());
    const RunSummary summary = analyseRun(run, law, balancedStretches(run));
    ASSERT_GT(summary.batching.batches, 0u) << summary.batching.missing;
    EXPECT_EQ(summary.referenceMissing.empty(), c.compared) << summary.referenceMissing;
    // Where compared, the test is made (these hand-made counts may still defeat it).
    EXPECT_EQ(summary.fitToLaw.missing == summary.referenceMissing, !c.compared)
        << summary.fitToLaw.missing;
    if (!c.compared) {
      EXPECT_FALSE(summary.fitToLaw.pValue);
    }
  }
  // The exact law is always compared, and a figure without an error bar has nothing to compare.
  EXPECT_EQ(largeNTooCoarse(particleStateLaw(2, 200), 1.0, 100.0, 0.001), "");
  EXPECT_EQ(largeNTooCoarse(StateLaw(100.0, 1000), 1.0, 100.0, std::nullopt), "");
  EXPECT_NE(largeNTooCoarse(StateLaw(100.0, 1000), 0.01, 100.0, 9.9), "");
  EXPECT_EQ(largeNTooCoarse(StateLaw(100.0, 1000), 0.01, 100.0, 10.1), "");
}

} // namespace
