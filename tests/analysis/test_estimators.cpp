// Autocorrelation times, errors of correlated means and the maximum-likelihood rate, on series
// and laws whose answers are known in closed form.
#include "CorrelatedMean.h"
#include "Estimators.h"
#include "Exception.h"

#include <gsl/gsl_randist.h>
#include <gsl/gsl_rng.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace morvath::analysis;

using Generator = std::unique_ptr<gsl_rng, decltype(&gsl_rng_free)>;

Generator generator(unsigned long seed) {
  Generator g(gsl_rng_alloc(gsl_rng_mt19937), &gsl_rng_free);
  gsl_rng_set(g.get(), seed);
  return g;
}

// x_t = phi x_{t-1} + unit Gaussian noise, started in its stationary law: its autocorrelation
// is phi^t, so tau = 1/2 + sum phi^t = (1 + phi) / (2 (1 - phi)), and its variance
// 1 / (1 - phi²).
std::vector<double> autoregressive(double phi, std::size_t length, unsigned long seed) {
  const Generator g = generator(seed);
  std::vector<double> series(length);
  double x = gsl_ran_gaussian(g.get(), 1.0 / std::sqrt(1.0 - phi * phi));
  for (double& value : series) {
    value = x;
    x = phi * x + gsl_ran_gaussian(g.get(), 1.0);
  }
  return series;
}

double arTau(double phi) { return (1.0 + phi) / (2.0 * (1.0 - phi)); }

TEST(Autocorrelation, RecoversTheTimeOfAutoregressiveSeries) {
  const std::size_t length = 1 << 17;
  for (const double phi : {0.0, 0.5, 0.9, 0.97}) {
    const Autocorrelation found = integratedAutocorrelation(autoregressive(phi, length, 11));
    // Sokal: the estimate scatters by tau sqrt(2 (2W + 1) / n) and misses about tau e^{-W/tau}
    // of the tail beyond the window W.
    const double tau = arTau(phi);
    const double window = static_cast<double>(found.window);
    const double scatter =
        tau * std::sqrt(2.0 * (2.0 * window + 1.0) / static_cast<double>(length));
    EXPECT_TRUE(found.converged) << phi;
    EXPECT_NEAR(found.tau, tau, 4.0 * scatter + tau * std::exp(-window / tau)) << phi;
  }
}

// The series cut into `batches` consecutive batches of equal length: their sums and sizes.
MeanEstimate batchMeanOf(const std::vector<double>& series, std::size_t batches) {
  std::vector<double> sums(batches, 0.0);
  std::vector<std::int64_t> sizes(batches, 0);
  for (std::size_t i = 0; i < series.size(); ++i) {
    const std::size_t b = i * batches / series.size();
    sums[b] += series[i];
    ++sizes[b];
  }
  return batchMean(sums, sizes);
}

TEST(BatchMean, ErrorOfAutoregressiveSeries) {
  // The error of the mean of n samples is sqrt(2 tau variance / n); from B batches it scatters
  // by 1/sqrt(2 (B - 1)) of itself, and batches of L samples miss about tau/L of it.
  const std::size_t length = 1 << 17, batches = 40;
  for (const double phi : {0.0, 0.5, 0.9}) {
    SCOPED_TRACE(phi);
    const MeanEstimate estimate = batchMeanOf(autoregressive(phi, length, 21), batches);
    const double tau = arTau(phi);
    const double error = std::sqrt(2.0 * tau / (1.0 - phi * phi) / length);
    const double batchLength = static_cast<double>(length / batches);
    EXPECT_NEAR(estimate.error, error,
                error * (4.0 / std::sqrt(2.0 * (batches - 1)) + tau / batchLength));
    EXPECT_NEAR(estimate.mean, 0.0, 4.0 * error);
    EXPECT_EQ(estimate.samples, length);
    EXPECT_EQ(estimate.batches, batches);
  }
}

TEST(BatchMean, ConstantAndEmptySeries) {
  const MeanEstimate constant = batchMeanOf(std::vector<double>(400, 7.0), 40);
  EXPECT_EQ(constant.mean, 7.0);
  EXPECT_EQ(constant.error, 0.0);
  EXPECT_THROW(batchMean({0.0}, {0}), velda::Exception);
}

TEST(BatchMean, EmptyBatchesDoNotCount) {
  const MeanEstimate estimate = batchMean({10.0, 0.0, 30.0}, {10, 0, 10});
  EXPECT_EQ(estimate.batches, 2u);
  EXPECT_DOUBLE_EQ(estimate.mean, 2.0);
  // Batch means 1 and 3, each half the samples: sqrt((1 + 1) / 4 · 2 / 1) = 1.
  EXPECT_DOUBLE_EQ(estimate.error, 1.0);
}

BinnedSeries binned(const std::vector<double>& series, std::size_t capacity) {
  BinnedSeries result(capacity);
  for (const double value : series)
    result.add(value);
  return result;
}

TEST(BinnedSeries, FindsTheTimeWhateverTheBinLength) {
  // The same series kept whole and in bins of 8 and 64 samples: each estimate is Sokal's
  // within its scatter, tau sqrt(2 (2W + 1) / n) for a window W of about 6 tau.
  const std::size_t length = 1 << 17;
  struct Case {
    const char* name;
    std::size_t capacity;
    std::int64_t binLength;
  };
  for (const double phi : {0.5, 0.9, 0.97}) {
    const std::vector<double> series = autoregressive(phi, length, 13);
    const double tau = arTau(phi);
    for (const Case& c : {Case{"whole", length + 1, 1}, Case{"bins of 8", length / 8 + 1, 8},
                          Case{"bins of 64", length / 64 + 1, 64}}) {
      SCOPED_TRACE(std::string(c.name) + ", phi " + std::to_string(phi));
      const BinnedSeries kept = binned(series, c.capacity);
      EXPECT_EQ(kept.binLength(), c.binLength);
      const Autocorrelation found = kept.autocorrelation();
      EXPECT_TRUE(found.converged);
      // Sokal's scatter on the bins: tau sqrt(2 (2 W + 1) / bins), W the window in bins.
      const double bins = static_cast<double>(length) / static_cast<double>(c.binLength);
      const double window =
          std::floor(static_cast<double>(found.window) / static_cast<double>(c.binLength));
      const double scatter = tau * std::sqrt(2.0 * (2.0 * window + 1.0) / bins);
      EXPECT_NEAR(found.tau, tau, 4.0 * scatter + 0.02 * tau);
      EXPECT_NEAR(kept.variance(), 1.0 / (1.0 - phi * phi), 0.1 / (1.0 - phi * phi));
    }
  }
}

TEST(BinnedSeries, KeptWholeItIsSokalsEstimate) {
  const std::vector<double> series = autoregressive(0.8, 5000, 17);
  const Autocorrelation whole = binned(series, 1 << 16).autocorrelation();
  const Autocorrelation direct = integratedAutocorrelation(series);
  EXPECT_DOUBLE_EQ(whole.tau, direct.tau);
  EXPECT_EQ(whole.window, direct.window);
}

TEST(BinnedSeries, TooShortOrConstant) {
  EXPECT_FALSE(binned({1.0}, 16).autocorrelation().converged);
  const Autocorrelation constant = binned(std::vector<double>(100, 3.0), 16).autocorrelation();
  EXPECT_TRUE(constant.converged);
  EXPECT_EQ(constant.tau, 0.5);
  // A steady drift stays correlated over its whole length.
  BinnedSeries drift;
  for (int i = 0; i < 200; ++i)
    drift.add(i);
  EXPECT_FALSE(drift.autocorrelation().converged);
}

TEST(Autocorrelation, ConstantSeriesIsUncorrelated) {
  const MeanEstimate estimate = correlatedMean(std::vector<double>(500, 7.0));
  EXPECT_EQ(estimate.mean, 7.0);
  EXPECT_EQ(estimate.error, 0.0);
  EXPECT_EQ(estimate.autocorrelation.tau, 0.5);
}

TEST(Autocorrelation, SeriesShorterThanItsCorrelationIsFlagged) {
  // A random walk of 200 steps stays correlated over its whole length.
  const Generator g = generator(3);
  std::vector<double> walk(200);
  double position = 0.0;
  for (double& value : walk)
    value = position += gsl_ran_gaussian(g.get(), 1.0);
  EXPECT_FALSE(integratedAutocorrelation(walk).converged);
}

TEST(CorrelatedMean, ErrorIsThatOfTheCorrelatedSeries) {
  // sqrt(2 tau variance / n), which for phi = 0.9 is sqrt(19) times the naive error.
  const double phi = 0.9;
  const std::size_t length = 1 << 17;
  const MeanEstimate estimate = correlatedMean(autoregressive(phi, length, 5));
  const double expected = std::sqrt(2.0 * arTau(phi) / (1.0 - phi * phi) / length);
  // The error inherits the scatter of tau (see above, about 4% here) and of the variance.
  EXPECT_NEAR(estimate.error, expected, 0.15 * expected);
  EXPECT_NEAR(estimate.mean, 0.0, 4.0 * expected);
  EXPECT_EQ(estimate.samples, length);
  EXPECT_THROW(correlatedMean({}), velda::Exception);
}

// The exponential law e^{-b e} on energies 0, 1, 2, ...: its mean is 1 / (e^b - 1), so the
// rate that fits a mean m is ln(1 + 1 / m).
TEST(MaximumLikelihoodRate, InvertsTheMeanOfAnExponentialLaw) {
  std::vector<double> energies, logWeights;
  for (int e = 0; e < 2000; ++e) {
    energies.push_back(e);
    logWeights.push_back(0.0);
  }
  for (const double mean : {0.05, 0.5, 3.0, 40.0}) {
    SCOPED_TRACE(mean);
    EXPECT_NEAR(maximumLikelihoodRate(energies, logWeights, mean), std::log1p(1.0 / mean),
                1e-9 * std::log1p(1.0 / mean));
  }
}

TEST(MaximumLikelihoodRate, WeighsTheStatesOfEachEnergy) {
  // Two energies 1 and 2 with 1 and 3 states: P(2) = 3 e^{-b} / (1 + 3 e^{-b}) (energies
  // measured from 1), so a mean of 1.5 fits e^{-b} = 1/3, and a mean above the states' own
  // (1.75) needs a negative rate.
  const std::vector<double> energies = {1.0, 2.0};
  const std::vector<double> logStates = {0.0, std::log(3.0)};
  EXPECT_NEAR(maximumLikelihoodRate(energies, logStates, 1.5), std::log(3.0), 1e-12);
  EXPECT_LT(maximumLikelihoodRate(energies, logStates, 1.9), 0.0);
  EXPECT_NEAR(maximumLikelihoodRate(energies, logStates, 1.75), 0.0, 1e-12);
}

TEST(MaximumLikelihoodRate, RefusesMeansAtTheEnds) {
  const std::vector<double> energies = {3.0, 6.0, 9.0}, logWeights(3, 0.0);
  for (const double mean : {3.0, 9.0, 2.0, 10.0}) {
    SCOPED_TRACE(mean);
    EXPECT_THROW(maximumLikelihoodRate(energies, logWeights, mean), velda::Exception);
  }
  EXPECT_THROW(maximumLikelihoodRate({}, {}, 1.0), velda::Exception);
}

TEST(JackknifeError, HandComputedCases) {
  struct Case {
    const char* name;
    std::vector<double> leftOut;
    double error;
  };
  // The means of {1, 3, 4, 8} with each sample left out are 5, 13/3, 4 and 8/3: their scatter
  // about 4 is 26/9, so the error is sqrt(3/4 · 26/9) = sqrt(13/6), the standard error s / sqrt(n)
  // of the mean itself (s² = 26/3), as the jackknife of a mean must give.
  const std::vector<Case> cases = {
      {"mean of four samples", {5.0, 13.0 / 3.0, 4.0, 8.0 / 3.0}, std::sqrt(13.0 / 6.0)},
      {"one to four", {1.0, 2.0, 3.0, 4.0}, std::sqrt(3.0 / 4.0 * 5.0)},
      {"no scatter", {2.0, 2.0, 2.0}, 0.0},
      {"one group", {7.0}, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(jackknifeError(c.leftOut), c.error, 1e-14);
  }
  EXPECT_THROW(jackknifeError({}), velda::Exception);
}

} // namespace
