// Calibration over many independent runs of the gas model: the histogram test's p-values are
// uniform, and the z-scores of the fitted temperature (against the same fit to the law) and of
// particle 0's mean energy (against the law's) have mean 0 and standard deviation 1. Each run
// uses its own seeds (a run of C blocks from seed s uses s ... s + 1000 C - 1), as
// validation/calibrate.py does with the real programs over more runs and settings. Every bound is
// 4 standard errors of the statistic for the number of runs, so a calibrated analysis fails
// about 1 time in 10^4; the seeds are fixed, so each outcome repeats exactly.
#include "MorvathSys.h"
#include "RunAnalysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

using namespace morvath::analysis;

constexpr double standardErrors = 4.0;

// Particle 0's sweeps of one run, made by the model's `cycle` as the simulation makes them.
RunData simulate(const RunParameters& run, const StateLaw& law, long seed) {
  int particles = run.particles, edge = run.maxEnergy, equilibration = run.equilibration,
      total = run.totEnergy;
  MorvathSys gas(particles, edge, total);
  RunRecorder recorder(run, law);
  for (int block = 0; block < run.cycles; ++block)
    for (int sweep = 0; sweep < sweepsPerBlock; ++sweep) {
      gas.sweep(block, equilibration, seed++);
      const Eigen::MatrixXi n = gas.GetMatrixParticles();
      recorder.add(
          {n(0, 0) * n(0, 0) + n(0, 1) * n(0, 1) + n(0, 2) * n(0, 2), n(0, 0), n(0, 1), n(0, 2)});
    }
  return recorder.finish(recorder.sampledHistogram(), false);
}

struct Moments {
  double mean = 0.0;
  double deviation = 0.0;
};

Moments momentsOf(const std::vector<double>& values) {
  const double n = static_cast<double>(values.size());
  Moments m;
  for (const double v : values)
    m.mean += v / n;
  for (const double v : values)
    m.deviation += (v - m.mean) * (v - m.mean) / (n - 1.0);
  m.deviation = std::sqrt(m.deviation);
  return m;
}

struct Calibration {
  std::vector<double> pValues, fitZ, energyZ;
};

Calibration calibrate(const RunParameters& run, int runs, long firstSeed) {
  const StateLaw law = lawOf(run);
  Calibration result;
  for (int i = 0; i < runs; ++i) {
    const long seed = firstSeed + static_cast<long>(i) * run.cycles * sweepsPerBlock;
    const RunSummary summary = analyseRun(run, law, simulate(run, law, seed));
    // Runs this long have their 40 batches: every figure must be there.
    EXPECT_EQ(summary.batching.batches, 40u) << summary.batching.missing;
    EXPECT_TRUE(summary.fitToLaw.pValue) << summary.fitToLaw.missing;
    result.pValues.push_back(summary.fitToLaw.pValue.value_or(0.0));
    if (summary.fit.done && summary.fit.error)
      result.fitZ.push_back((summary.fit.temperature - summary.fit.reference) / *summary.fit.error);
    result.energyZ.push_back((summary.energy.mean - law.meanEnergy()) / summary.energy.error);
  }
  return result;
}

// A share of runs expected with probability p, within 4 binomial standard errors.
void expectShare(const std::vector<double>& pValues, double level) {
  const double runs = static_cast<double>(pValues.size());
  const double below = static_cast<double>(
      std::count_if(pValues.begin(), pValues.end(), [&](double p) { return p < level; }));
  EXPECT_NEAR(below / runs, level, standardErrors * std::sqrt(level * (1.0 - level) / runs))
      << "share of p < " << level;
}

// z-scores of mean 0 and standard deviation 1: the mean scatters by 1/sqrt(n), the standard
// deviation by 1/sqrt(2n). Error bars from B batches give Student's t with B - 1 degrees of
// freedom, of standard deviation sqrt((B - 1)/(B - 3)): 1.03 at B = 40, within the bound.
void expectStandardScores(const std::vector<double>& z, const char* what) {
  const double n = static_cast<double>(z.size());
  ASSERT_GT(n, 1.0) << what;
  const Moments m = momentsOf(z);
  EXPECT_NEAR(m.mean, 0.0, standardErrors / std::sqrt(n)) << what;
  EXPECT_NEAR(m.deviation, 1.0, standardErrors / std::sqrt(2.0 * n)) << what;
}

void expectCalibrated(const Calibration& c) {
  expectShare(c.pValues, 0.05);
  expectShare(c.pValues, 0.01);
  EXPECT_GE(uniformityPValue(c.pValues), 1e-4) << "KS test of the p-values against uniform";
  expectStandardScores(c.fitZ, "fitted temperature");
  expectStandardScores(c.energyZ, "mean energy");
}

TEST(Calibration, TenParticles) {
  // T near 4.9; 20 blocks, 17 of them sampled, as in the default run.
  expectCalibrated(calibrate({10, 20, 20, 2, 200}, 200, 50000000));
}

TEST(Calibration, TwoParticles) {
  // The exact law is far from exponential here: the fit's reference is near 11, the implied
  // temperature 8.35, so only a comparison with the reference holds.
  expectCalibrated(calibrate({2, 20, 20, 2, 40}, 200, 90000000));
}

TEST(Calibration, TheUniformityTestRejectsSkewedPValues) {
  // The check above must be able to fail: squared uniform numbers crowd towards 0.
  std::vector<double> skewed;
  for (int i = 0; i < 200; ++i)
    skewed.push_back(std::pow((i + 0.5) / 200.0, 2.0));
  EXPECT_LT(uniformityPValue(skewed), 1e-6);
  std::vector<double> even;
  for (int i = 0; i < 200; ++i)
    even.push_back((i + 0.5) / 200.0);
  EXPECT_GT(uniformityPValue(even), 0.99);
}

} // namespace
