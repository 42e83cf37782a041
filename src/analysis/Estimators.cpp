#include "Estimators.h"

#include "Exception.h"
#include "Fourier.h"

#include <gsl/gsl_fit.h>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace morvath::analysis {
namespace {

double meanOf(const std::vector<double>& series) {
  return std::accumulate(series.begin(), series.end(), 0.0) / static_cast<double>(series.size());
}

std::vector<double> deviations(const std::vector<double>& series) {
  const double mean = meanOf(series);
  std::vector<double> result(series);
  for (double& value : result)
    value -= mean;
  return result;
}

} // namespace

Autocorrelation windowedAutocorrelation(const std::function<double(std::size_t)>& rho,
                                        std::size_t lastLag, double windowFactor) {
  Autocorrelation result;
  for (std::size_t t = 1; t <= lastLag; ++t) {
    result.tau += rho(t);
    result.window = t;
    if (static_cast<double>(t) >= windowFactor * result.tau)
      return result;
  }
  result.converged = false;
  return result;
}

Autocorrelation integratedAutocorrelation(const std::vector<double>& series, double windowFactor) {
  const std::vector<double> sums = autocovarianceSums(deviations(series));
  if (sums.empty() || sums[0] <= 0.0) // a constant series: every sample is the same
    return Autocorrelation{};
  // Beyond half the series the lag sums rest on too few pairs to mean anything.
  return windowedAutocorrelation([&](std::size_t t) { return sums[t] / sums[0]; },
                                 series.size() / 2, windowFactor);
}

MeanEstimate correlatedMean(const std::vector<double>& series) {
  if (series.empty())
    throw velda::Exception("Analysis", "no samples to average");
  MeanEstimate estimate;
  estimate.samples = series.size();
  estimate.mean = meanOf(series);
  estimate.autocorrelation = integratedAutocorrelation(series);
  const std::vector<double> centred = deviations(series);
  const double variance = std::inner_product(centred.begin(), centred.end(), centred.begin(), 0.0) /
                          static_cast<double>(series.size());
  estimate.error =
      std::sqrt(2.0 * estimate.autocorrelation.tau * variance / static_cast<double>(series.size()));
  return estimate;
}

MeanEstimate batchMean(const std::vector<double>& batchSums,
                       const std::vector<std::int64_t>& batchSamples, double sumOfSquares) {
  const double samples = static_cast<double>(
      std::accumulate(batchSamples.begin(), batchSamples.end(), std::int64_t{0}));
  if (samples == 0.0)
    throw velda::Exception("Analysis", "no samples to average");
  MeanEstimate estimate;
  estimate.samples = static_cast<std::size_t>(samples);
  estimate.mean = std::accumulate(batchSums.begin(), batchSums.end(), 0.0) / samples;
  double scatter = 0.0;
  double batches = 0.0;
  for (std::size_t b = 0; b < batchSums.size(); ++b) {
    if (batchSamples[b] == 0)
      continue;
    const double n = static_cast<double>(batchSamples[b]);
    const double deviation = n / samples * (batchSums[b] / n - estimate.mean);
    scatter += deviation * deviation;
    ++batches;
  }
  const double variance = std::max(sumOfSquares / samples - estimate.mean * estimate.mean, 0.0);
  if (batches < 2.0 || variance == 0.0) { // one batch has no scatter, a constant series no error
    estimate.autocorrelation.converged = variance == 0.0;
    return estimate;
  }
  estimate.error = std::sqrt(scatter * batches / (batches - 1.0));
  estimate.autocorrelation.tau =
      std::max(estimate.error * estimate.error * samples / (2.0 * variance), 0.5);
  estimate.autocorrelation.window = static_cast<std::size_t>(samples / batches);
  estimate.autocorrelation.converged =
      samples / batches >= batchesPerTau * estimate.autocorrelation.tau;
  return estimate;
}

LineFit weightedLineFit(const std::vector<double>& x, const std::vector<double>& y,
                        const std::vector<double>& weights) {
  if (x.size() < 3)
    throw velda::Exception("Analysis", "a straight line needs at least 3 points to have an error");
  LineFit fit;
  fit.points = x.size();
  double cov00 = 0.0, cov01 = 0.0, cov11 = 0.0, chiSquare = 0.0;
  gsl_fit_wlinear(x.data(), 1, weights.data(), 1, y.data(), 1, x.size(), &fit.intercept, &fit.slope,
                  &cov00, &cov01, &cov11, &chiSquare);
  fit.reducedChiSquare = chiSquare / static_cast<double>(x.size() - 2);
  fit.slopeError = std::sqrt(cov11 * fit.reducedChiSquare);
  return fit;
}

} // namespace morvath::analysis
