#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace morvath::analysis {

// The integrated autocorrelation time of a series, tau = 1/2 + sum over t >= 1 of rho(t), by
// Sokal's automatic window: the sum stops at the first window W >= windowFactor · tau(W), which
// keeps the noise of the far lags out while the bias stays near e^{-windowFactor}. With tau
// in this convention, n correlated samples are worth n / (2 tau) independent ones.
struct Autocorrelation {
  double tau = 0.5;
  std::size_t window = 0;
  bool converged = true; // false: no window fit inside half the series, which is too short
};
Autocorrelation integratedAutocorrelation(const std::vector<double>& series,
                                          double windowFactor = 6.0);
// The same window over any normalised autocorrelation function rho(t), t = 1 ... lastLag.
Autocorrelation windowedAutocorrelation(const std::function<double(std::size_t)>& rho,
                                        std::size_t lastLag, double windowFactor = 6.0);

// The mean of a correlated series and its standard error sqrt(2 tau · variance / n).
struct MeanEstimate {
  double mean = 0.0;
  double error = 0.0;
  Autocorrelation autocorrelation;
  std::size_t samples = 0;
};
// Throws velda::Exception for an empty series.
MeanEstimate correlatedMean(const std::vector<double>& series);

// The mean of a series from the sums of its consecutive batches (and the number of samples in
// each), with the batch means error: the scatter of the batch means, each weighted by its
// share of the samples. Batches many correlation times long make it sound whatever the
// correlation; tau follows as error² · n / (2 · variance), and `converged` says whether the
// batches are at least batchesPerTau · tau long. Throws velda::Exception for no samples.
constexpr double batchesPerTau = 20.0;
MeanEstimate batchMean(const std::vector<double>& batchSums,
                       const std::vector<std::int64_t>& batchSamples, double sumOfSquares);

// The straight line y = intercept + slope · x through points of weights 1 / variance(y), by
// weighted least squares. The errors are scaled by sqrt(chi² / (points - 2)): the points'
// true scatter, not the weights alone, sets them (correlated samples scatter more than
// their counts say). Throws velda::Exception for fewer than 3 points.
struct LineFit {
  double intercept = 0.0;
  double slope = 0.0;
  double slopeError = 0.0;
  double reducedChiSquare = 0.0;
  std::size_t points = 0;
};
LineFit weightedLineFit(const std::vector<double>& x, const std::vector<double>& y,
                        const std::vector<double>& weights);

} // namespace morvath::analysis
