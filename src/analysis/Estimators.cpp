/*
 * Turns correlated or grouped samples into error estimates, and fits the rate of an exponential
 * law to a mean. A raw series is centred, passed through autocovarianceSums and summed lag by lag
 * until the window closes. BinnedSeries takes samples one at a time and runs the same path on its
 * bin means, then scales the result back to samples. The other estimators keep no state between
 * calls.
 */
#include "Estimators.h"

#include "Exception.h"
#include "Fourier.h"

#include <algorithm>
#include <cmath>
#include <limits>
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

// The sum starts from the default tau of 0.5. If rho is 0 throughout and the factor is 6, the
// bound is 3 and the window closes at t = 3. A lastLag of 0 returns 0.5 as not converged.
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

// With a floor of 4, a merge leaves at least 2 bins, the fewest that autocorrelation() can work
// with.
BinnedSeries::BinnedSeries(std::size_t binCapacity)
    : capacity(std::max<std::size_t>(binCapacity, 4)) {
  bins.reserve(capacity);
}

void BinnedSeries::add(double value) {
  ++count;
  sum += value;
  sumOfSquares += value * value;
  partial += value;
  if (++inPartial < length)
    return;
  bins.push_back(partial);
  partial = 0.0;
  inPartial = 0;
  if (bins.size() < capacity)
    return;
  // Merging in place works because bin i is read no later than it is overwritten. With a capacity
  // of 4, samples 1, 2, 3, 4 become bins 3 and 7 of length 2. The partial bin was emptied just
  // before, so no bin mixes two lengths.
  for (std::size_t i = 0; i < bins.size() / 2; ++i) // full: bins twice as long, half as many
    bins[i] = bins[2 * i] + bins[2 * i + 1];
  bins.resize(bins.size() / 2);
  length *= 2;
}

double BinnedSeries::variance() const {
  const double n = static_cast<double>(count);
  return count > 0 ? std::max(sumOfSquares / n - (sum / n) * (sum / n), 0.0) : 0.0;
}

Autocorrelation BinnedSeries::autocorrelation() const {
  if (bins.size() < 2)
    return Autocorrelation{0.5, 0, false};
  const double variance = this->variance();
  std::vector<double> means(bins);
  for (double& mean : means)
    mean /= static_cast<double>(length);
  const std::vector<double> centred = deviations(means);
  const double binVariance =
      std::inner_product(centred.begin(), centred.end(), centred.begin(), 0.0) /
      static_cast<double>(centred.size());
  if (!(variance > 0.0) || binVariance <= 0.0) // a constant series: every sample is the same
    return Autocorrelation{};
  Autocorrelation result = integratedAutocorrelation(means);
  // For uncorrelated samples in bins of 4, the bin means have about a quarter of the variance, so
  // 0.5 · 4 · 1/4 gives 0.5 again.
  result.tau *= static_cast<double>(length) * binVariance / variance;
  result.window *= static_cast<std::size_t>(length);
  return result;
}

MeanEstimate batchMean(const std::vector<double>& batchSums,
                       const std::vector<std::int64_t>& batchSamples) {
  const double samples = static_cast<double>(
      std::accumulate(batchSamples.begin(), batchSamples.end(), std::int64_t{0}));
  if (samples == 0.0)
    throw velda::Exception("Analysis", "no samples to average");
  MeanEstimate estimate;
  estimate.samples = static_cast<std::size_t>(samples);
  estimate.mean = std::accumulate(batchSums.begin(), batchSums.end(), 0.0) / samples;
  double scatter = 0.0;
  for (std::size_t b = 0; b < batchSums.size(); ++b) {
    // An empty batch would divide by 0 below, and must not count towards the degrees of freedom.
    if (batchSamples[b] == 0)
      continue;
    const double n = static_cast<double>(batchSamples[b]);
    // Two batches of 10 samples with sums 10 and 30 have mean 2 and weighted deviations -0.5 and
    // 0.5; their scatter 0.5 times 2 / 1 gives an error of 1.
    const double deviation = n / samples * (batchSums[b] / n - estimate.mean);
    scatter += deviation * deviation;
    ++estimate.batches;
  }
  const double batches = static_cast<double>(estimate.batches);
  if (estimate.batches > 1) // one batch has no scatter
    estimate.error = std::sqrt(scatter * batches / (batches - 1.0));
  return estimate;
}

double withLawVariance(double error, double lawVariance, double sampleVariance) {
  return sampleVariance > 0.0 ? error * std::sqrt(lawVariance / sampleVariance) : error;
}

double jackknifeError(const std::vector<double>& leftOutEstimates) {
  if (leftOutEstimates.empty())
    throw velda::Exception("Analysis", "no groups to leave out");
  const double groups = static_cast<double>(leftOutEstimates.size());
  const double mean = meanOf(leftOutEstimates);
  double scatter = 0.0;
  for (const double estimate : leftOutEstimates)
    scatter += (estimate - mean) * (estimate - mean);
  return std::sqrt((groups - 1.0) / groups * scatter);
}

namespace {

// The mean energy and its derivative with respect to the rate (minus the variance) of the law
// exp(logWeight - rate · energy), with the largest exponent taken out against overflow.
struct LawMoments {
  double mean = 0.0;
  double variance = 0.0;
};

LawMoments momentsAtRate(const std::vector<double>& energies, const std::vector<double>& logWeights,
                         double rate) {
  double largest = -std::numeric_limits<double>::infinity();
  for (std::size_t i = 0; i < energies.size(); ++i)
    largest = std::max(largest, logWeights[i] - rate * energies[i]);
  double weight = 0.0;
  double first = 0.0;
  double second = 0.0;
  for (std::size_t i = 0; i < energies.size(); ++i) {
    // With the largest exponent subtracted, the leading term is 1, so weight cannot underflow to 0
    // while the exponents are finite.
    const double w = std::exp(logWeights[i] - rate * energies[i] - largest);
    weight += w;
    first += w * energies[i];
    second += w * energies[i] * energies[i];
  }
  const double mean = first / weight;
  return {mean, std::max(second / weight - mean * mean, 0.0)};
}

} // namespace

double maximumLikelihoodRate(const std::vector<double>& energies,
                             const std::vector<double>& logWeights, double meanEnergy) {
  const auto [lowest, highest] = std::minmax_element(energies.begin(), energies.end());
  // The emptiness test comes first because the iterators of an empty vector must not be
  // dereferenced. The negated comparison also rejects a NaN mean.
  if (energies.empty() || !(meanEnergy > *lowest && meanEnergy < *highest))
    throw velda::Exception("Analysis", "a mean energy at the end of the range fits no rate");
  // The mean falls with the rate: bracket the root, then Newton's steps kept inside the
  // bracket, halving it where a step would leave it.
  const double scale = 1.0 / (*highest - *lowest);
  // The mean at rate 0 tells the sign of the root. For energies 0 and 1 with equal weights and a
  // target of 0.25, it is 0.5, so the search goes up: far = 1 still gives 0.27, far = 2 gives
  // 0.12, and the bracket is 0 to 2 around the root ln 3.
  const bool positive = momentsAtRate(energies, logWeights, 0.0).mean > meanEnergy;
  double low = 0.0;
  double high = 0.0;
  double far = positive ? scale : -scale;
  while ((momentsAtRate(energies, logWeights, far).mean > meanEnergy) == positive)
    far *= 2.0;
  (positive ? high : low) = far;
  double rate = 0.5 * (low + high);
  for (int step = 0; step < 200; ++step) {
    const LawMoments moments = momentsAtRate(energies, logWeights, rate);
    (moments.mean > meanEnergy ? low : high) = rate;
    // The derivative of the mean is minus the variance, so the Newton step adds the excess over
    // the variance.
    double next = moments.variance > 0.0 ? rate + (moments.mean - meanEnergy) / moments.variance
                                         : 0.5 * (low + high);
    if (!(next > low && next < high))
      next = 0.5 * (low + high);
    // Adding scale keeps the tolerance above 0 when the root itself is at or near 0.
    if (std::abs(next - rate) <= 1e-14 * (std::abs(rate) + scale))
      return next;
    rate = next;
  }
  return rate;
}

} // namespace morvath::analysis
