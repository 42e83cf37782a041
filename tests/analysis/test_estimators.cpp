// Autocorrelation times, errors of correlated means and the weighted straight line, on series
// whose answers are known in closed form.
#include "Estimators.h"
#include "Exception.h"

#include <gsl/gsl_randist.h>
#include <gsl/gsl_rng.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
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
  double squares = 0.0;
  for (std::size_t i = 0; i < series.size(); ++i) {
    const std::size_t b = i * batches / series.size();
    sums[b] += series[i];
    ++sizes[b];
    squares += series[i] * series[i];
  }
  return batchMean(sums, sizes, squares);
}

TEST(BatchMean, ErrorAndTimeOfAutoregressiveSeries) {
  // The error of the mean of n samples is sqrt(2 tau variance / n); from B batches it scatters
  // by 1/sqrt(2 (B - 1)) of itself, and batches of L samples miss about tau/L of it.
  const std::size_t length = 1 << 17, batches = 40;
  for (const double phi : {0.0, 0.5, 0.9}) {
    const MeanEstimate estimate = batchMeanOf(autoregressive(phi, length, 21), batches);
    const double tau = arTau(phi);
    const double error = std::sqrt(2.0 * tau / (1.0 - phi * phi) / length);
    const double batchLength = static_cast<double>(length / batches);
    EXPECT_NEAR(estimate.error, error,
                error * (4.0 / std::sqrt(2.0 * (batches - 1)) + tau / batchLength))
        << phi;
    EXPECT_NEAR(estimate.mean, 0.0, 4.0 * error) << phi;
    EXPECT_NEAR(estimate.autocorrelation.tau, tau, tau * 8.0 / std::sqrt(2.0 * (batches - 1)))
        << phi;
    EXPECT_TRUE(estimate.autocorrelation.converged) << phi;
    EXPECT_EQ(estimate.samples, length);
  }
}

TEST(BatchMean, ShortBatchesAreNotTrusted) {
  // tau = 32: batches of 64 samples are far shorter than 20 tau.
  const MeanEstimate estimate = batchMeanOf(autoregressive(0.97, 2560, 3), 40);
  EXPECT_FALSE(estimate.autocorrelation.converged);
}

TEST(BatchMean, ConstantAndEmptySeries) {
  const MeanEstimate constant = batchMeanOf(std::vector<double>(400, 7.0), 40);
  EXPECT_EQ(constant.mean, 7.0);
  EXPECT_EQ(constant.error, 0.0);
  EXPECT_THROW(batchMean({0.0}, {0}, 0.0), velda::Exception);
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

TEST(WeightedLineFit, FindsAnExactLine) {
  const LineFit fit = weightedLineFit({1, 2, 3, 4}, {1.5, 1.0, 0.5, 0.0}, {1, 2, 3, 4});
  EXPECT_NEAR(fit.slope, -0.5, 1e-12);
  EXPECT_NEAR(fit.intercept, 2.0, 1e-12);
  EXPECT_NEAR(fit.slopeError, 0.0, 1e-12);
  EXPECT_EQ(fit.points, 4u);
}

TEST(WeightedLineFit, LightPointsPullLittle) {
  // y = 1 + 2x at x = 0 ... 3, and a point 10 off the line at x = 4.
  const std::vector<double> x = {0, 1, 2, 3, 4};
  const std::vector<double> y = {1, 3, 5, 7, 19};
  const LineFit light = weightedLineFit(x, y, {1e4, 1e4, 1e4, 1e4, 1});
  const LineFit heavy = weightedLineFit(x, y, {1, 1, 1, 1, 1});
  EXPECT_NEAR(light.slope, 2.0, 0.01);
  EXPECT_GT(heavy.slope, 3.0);
}

TEST(WeightedLineFit, ErrorGrowsWithTheScatter) {
  // Residuals of +-delta about one line: the weights alone would give the same error for any
  // delta, the points' scatter makes it proportional to delta.
  const std::vector<double> x = {0, 1, 2, 3, 4, 5};
  const std::vector<double> weights(6, 1.0);
  const auto fitWithScatter = [&](double delta) {
    std::vector<double> y;
    for (std::size_t i = 0; i < x.size(); ++i)
      y.push_back(1.0 - 0.25 * x[i] + (i % 2 == 0 ? delta : -delta));
    return weightedLineFit(x, y, weights);
  };
  const LineFit narrow = fitWithScatter(0.1);
  const LineFit wide = fitWithScatter(0.2);
  EXPECT_GT(narrow.slopeError, 0.0);
  EXPECT_NEAR(wide.slopeError, 2.0 * narrow.slopeError, 1e-12);
  EXPECT_NEAR(wide.reducedChiSquare, 4.0 * narrow.reducedChiSquare, 1e-12);
}

TEST(WeightedLineFit, NeedsThreePoints) {
  EXPECT_THROW(weightedLineFit({1, 2}, {1, 2}, {1, 1}), velda::Exception);
}

} // namespace
