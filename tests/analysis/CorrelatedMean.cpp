/*
 * Averages the series, then widens the plain standard error by the integrated autocorrelation time
 * of the same samples.
 */
#include "CorrelatedMean.h"

#include "Exception.h"

#include <cmath>
#include <numeric>

using morvath::analysis::MeanEstimate;

MeanEstimate correlatedMean(const std::vector<double>& series) {
  if (series.empty())
    throw velda::Exception("Analysis", "no samples to average");
  const double n = static_cast<double>(series.size());
  MeanEstimate estimate;
  estimate.samples = series.size();
  estimate.mean = std::accumulate(series.begin(), series.end(), 0.0) / n;
  estimate.autocorrelation = morvath::analysis::integratedAutocorrelation(series);
  double squares = 0.0;
  for (const double value : series)
    squares += (value - estimate.mean) * (value - estimate.mean);
  // At tau 0.5 this is sqrt(variance / n); tau 10, variance 4 and n 1000 give sqrt(0.08), about
  // 0.28.
  estimate.error = std::sqrt(2.0 * estimate.autocorrelation.tau * (squares / n) / n);
  return estimate;
}
