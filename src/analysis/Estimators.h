// Error bars of correlated series: autocorrelation times, batch means and the jackknife.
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
constexpr double sokalWindowFactor = 6.0;
struct Autocorrelation {
  double tau = 0.5;
  std::size_t window = 0;
  bool converged = true; // false: no window fit inside half the series, which is too short
};
Autocorrelation integratedAutocorrelation(const std::vector<double>& series,
                                          double windowFactor = sokalWindowFactor);
// The same window over any normalised autocorrelation function rho(t), t = 1 ... lastLag.
Autocorrelation windowedAutocorrelation(const std::function<double(std::size_t)>& rho,
                                        std::size_t lastLag,
                                        double windowFactor = sokalWindowFactor);

// The integrated autocorrelation time of a series of any length in memory of a fixed size:
// the series is kept as at most `capacity` bins, and when they are full neighbouring bins merge
// in pairs, so that each holds the sum of 2^k consecutive samples (the last, partial bin is
// left out). Sokal's window on the bin means gives their time tau_b, and since the variance of
// the series' mean is both 2 tau var(x) / n and 2 tau_b var(bin mean) / bins,
// tau = tau_b · binLength · var(bin mean) / var(x); with bins of one sample it is Sokal's
// estimate itself. It uses no batch means, so it can check them.
class BinnedSeries {
public:
  explicit BinnedSeries(std::size_t capacity = std::size_t{1} << 16);
  void add(double value);
  Autocorrelation autocorrelation() const;
  double variance() const; // of the samples
  std::int64_t binLength() const { return length; }

private:
  std::size_t capacity = 0;
  std::int64_t length = 1;  // samples per bin
  std::vector<double> bins; // sums of `length` samples
  double partial = 0.0;
  std::int64_t inPartial = 0;
  double sum = 0.0, sumOfSquares = 0.0;
  std::int64_t count = 0;
};

// The mean of a correlated series and its standard error sqrt(2 tau · variance / n).
struct MeanEstimate {
  double mean = 0.0;
  double error = 0.0;
  Autocorrelation autocorrelation;
  std::size_t samples = 0;
  std::size_t batches = 0; // of the batch means error
};

// The mean of a series from the sums of its consecutive batches (and the number of samples in
// each), with the batch means error: the scatter of the batch means, each weighted by its
// share of the samples, which follows Student's t with batches - 1 degrees of freedom when the
// batches are long enough to be independent. Throws velda::Exception for no samples.
MeanEstimate batchMean(const std::vector<double>& batchSums,
                       const std::vector<std::int64_t>& batchSamples);

// The batch error of a mean measured with the law's variance instead of the samples': the
// batches give the ratio of the error² to the variance (2 tau / n), which scatters far less
// with the samples' own spread than either, so that a low mean no longer brings a small error
// with it (errors and deviations of short runs of a skewed law correlate otherwise). Under the
// law the test assumes, its variance is the true one.
double withLawVariance(double error, double lawVariance, double sampleVariance);

// The jackknife standard error of an estimate from its values with each of n groups of the
// samples left out in turn: sqrt((n - 1) / n · sum of (t_i - mean)²) (Efron & Stein, Ann. Stat.
// 9, 586 (1981)). Groups many correlation times long carry the samples' correlation with them.
// Throws velda::Exception for no groups.
double jackknifeError(const std::vector<double>& leftOutEstimates);

// The rate b of the law P(e) proportional to exp(logWeights[i] - b · energies[i]) over the
// given energies whose mean is meanEnergy: the maximum-likelihood fit of b to samples of that
// mean energy (for an exponential family the likelihood equation equates the model's mean
// with the samples'). Throws velda::Exception unless meanEnergy lies strictly between the
// smallest and largest energy.
double maximumLikelihoodRate(const std::vector<double>& energies,
                             const std::vector<double>& logWeights, double meanEnergy);

} // namespace morvath::analysis
