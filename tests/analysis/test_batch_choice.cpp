// How many batches a run's error bars and test use: pooled until each is 20 autocorrelation
// times long, none below 6 or after an equilibration shorter than 5 autocorrelation times, and
// a refusal that names the remedy.
#include "RunAnalysis.h"

#include <gtest/gtest.h>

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

} // namespace
