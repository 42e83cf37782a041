#include "ExactLaw.h"

#include "EnergyBounds.h"
#include "Exception.h"
#include "Fourier.h"
#include "LargeN.h"
#include "StateCounts.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>

namespace morvath::analysis {
namespace {

constexpr double minusInfinity = -std::numeric_limits<double>::infinity();
// Below this the tilt e^{-x/T} would drop every excited term; nothing of it is needed there.
constexpr double coldestTilt = 0.05;

// ln of the sum of the exponentials of the terms.
double logSumExp(const std::vector<double>& terms) {
  const double largest = *std::max_element(terms.begin(), terms.end());
  if (largest == minusInfinity)
    return minusInfinity;
  double sum = 0.0;
  for (const double term : terms)
    sum += std::exp(term - largest);
  return largest + std::log(sum);
}

// The k-fold convolution power of a sequence starting at index 0, first base.size() terms.
std::vector<double> truncatedPower(std::vector<double> base, int power) {
  std::vector<double> result;
  for (; power > 0; power /= 2) {
    if (power % 2 == 1)
      result = result.empty() ? base : truncatedConvolution(result, base);
    if (power > 1)
      base = truncatedConvolution(base, base);
  }
  if (result.empty()) { // the 0th power: one way for no numbers to hold nothing
    result.assign(base.size(), 0.0);
    result[0] = 1.0;
  }
  return result;
}

// The one-number law tilted at temperature T, from the ground state up: term x is
// e^{-x/T} / z' where x + 1 is a square, z' making the infinite sequence sum to 1.
std::vector<double> tiltedNumberLaw(std::size_t length, double temperature) {
  std::vector<double> law(length, 0.0);
  const double sum = partitionSumAboveGround(temperature);
  for (std::size_t n = 1; n * n - 1 < length; ++n)
    law[n * n - 1] = std::exp(-static_cast<double>(n * n - 1) / temperature) / sum;
  return law;
}

void requireRoom(int particles, int totEnergy) {
  if (particles < 1 || !leavesDemonRoom(particles, totEnergy))
    throw velda::Exception("Analysis", "TotEnergy " + std::to_string(totEnergy) +
                                           " leaves the demon nothing above the ground state of " +
                                           std::to_string(particles) + " particles");
}

// H_k(k + x') for x' = 0 ... length - 1 as e^{logScale + x'/T} power[x'], the tilt chosen for
// k numbers (and the demon) holding topEnergy.
struct TiltedCounts {
  std::vector<double> power;
  double temperature = 1.0;
  double logScale = 0.0;
};

TiltedCounts tiltedCounts(int numbers, int length, int topEnergy) {
  TiltedCounts counts;
  counts.temperature = std::max(temperatureFor(numbers, topEnergy), coldestTilt);
  counts.power = truncatedPower(
      tiltedNumberLaw(static_cast<std::size_t>(length), counts.temperature), numbers);
  counts.logScale = numbers * std::log(partitionSumAboveGround(counts.temperature));
  return counts;
}

} // namespace

std::vector<double> logReservoirWeights(int numbers, int maxEnergy) {
  std::vector<double> logWeights(static_cast<std::size_t>(std::max(maxEnergy + 1, 0)),
                                 minusInfinity);
  // H_k(x) is 0 below x = k; measured from there (x' = x - k) the top energy needs x' up to
  // maxEnergy - k - 1, as the demon takes at least 1.
  const int length = maxEnergy - numbers;
  if (length <= 0)
    return logWeights;
  const TiltedCounts counts = tiltedCounts(numbers, length, maxEnergy);
  // R_k(k + 1 + x') sums H_k over the lower x'. The running sum is kept relative to e^{x'/T},
  // where it stays near the size of its last term.
  const double stepFactor = std::exp(-1.0 / counts.temperature);
  double relativeSum = 0.0;
  for (int x = 0; x < length; ++x) {
    relativeSum = relativeSum * stepFactor + counts.power[static_cast<std::size_t>(x)];
    logWeights[static_cast<std::size_t>(numbers) + 1 + static_cast<std::size_t>(x)] =
        counts.logScale + x / counts.temperature + std::log(relativeSum);
  }
  return logWeights;
}

std::vector<double> logNumberCounts(int numbers, int maxEnergy) {
  std::vector<double> logCounts(static_cast<std::size_t>(std::max(maxEnergy + 1, 0)),
                                minusInfinity);
  const int length = maxEnergy - numbers + 1;
  if (length <= 0)
    return logCounts;
  // The tilt of numbers holding about maxEnergy: with a demon of 1, maxEnergy + 1.
  const TiltedCounts counts = tiltedCounts(numbers, length, maxEnergy + 1);
  for (int x = 0; x < length; ++x) {
    const double term = counts.power[static_cast<std::size_t>(x)];
    // Round-off may leave a term of no ways slightly below 0.
    logCounts[static_cast<std::size_t>(numbers) + static_cast<std::size_t>(x)] =
        term > 0.0 ? counts.logScale + x / counts.temperature + std::log(term) : minusInfinity;
  }
  return logCounts;
}

StateLaw::StateLaw(std::vector<double> logProbabilities)
    : logTable(std::move(logProbabilities)), highest(static_cast<int>(logTable->size()) - 1) {}

StateLaw::StateLaw(double largeNTemperature, int highestEnergy)
    : temperature(largeNTemperature), logNorm(3.0 * std::log(partitionSum(largeNTemperature))),
      highest(highestEnergy) {}

double StateLaw::logProbability(int energy) const {
  if (energy < 3 || energy > highest)
    return minusInfinity;
  if (logTable)
    return (*logTable)[static_cast<std::size_t>(energy)];
  return -energy / temperature - logNorm;
}

double StateLaw::meanEnergy() const {
  if (!logTable)
    return meanParticleEnergy(temperature);
  const std::vector<std::int64_t> states = stateCounts(highest);
  double mean = 0.0;
  for (int e = 3; e <= highest; ++e)
    mean += static_cast<double>(states[static_cast<std::size_t>(e)]) * probability(e) * e;
  return mean;
}

double StateLaw::energyVariance() const {
  if (!logTable)
    return particleEnergyVariance(temperature);
  const std::vector<std::int64_t> states = stateCounts(highest);
  const double mean = meanEnergy();
  double variance = 0.0;
  for (int e = 3; e <= highest; ++e)
    variance += static_cast<double>(states[static_cast<std::size_t>(e)]) * probability(e) *
                (e - mean) * (e - mean);
  return variance;
}

StateLaw particleStateLaw(int particles, int totEnergy, int largestExact) {
  requireRoom(particles, totEnergy);
  // Below totEnergy, so it fits.
  const int highest = static_cast<int>(mostForParticle0(particles, totEnergy));
  if (totEnergy > largestExact)
    return StateLaw(impliedTemperature(particles, totEnergy), highest);
  const std::vector<double> logWeights = logReservoirWeights(3 * (particles - 1), totEnergy - 3);
  const std::vector<std::int64_t> states = stateCounts(highest);
  std::vector<double> logProbabilities(static_cast<std::size_t>(highest) + 1, minusInfinity);
  std::vector<double> logEnergyWeights; // ln g(e) R(E - e) for the energies that have states
  for (int e = 3; e <= highest; ++e) {
    const std::size_t at = static_cast<std::size_t>(e);
    logProbabilities[at] = logWeights[static_cast<std::size_t>(totEnergy - e)];
    if (states[at] > 0)
      logEnergyWeights.push_back(std::log(static_cast<double>(states[at])) + logProbabilities[at]);
  }
  const double logNorm = logSumExp(logEnergyWeights);
  for (double& logProbability : logProbabilities)
    logProbability -= logNorm;
  return StateLaw(std::move(logProbabilities));
}

double largeNDemonError(int particles) { return 0.25 / particles; }

double largeNParticleError(int particles) {
  return 1.0 / (static_cast<double>(particles) * particles);
}

double exactAcceptanceRatio(int particles, int totEnergy) {
  requireRoom(particles, totEnergy);
  const std::vector<double> logWeights = logReservoirWeights(3 * particles - 1, totEnergy - 1);
  std::vector<double> logLevelWeights; // ln R(E - n²), n >= 1
  for (int n = 1; n * n <= totEnergy - 1; ++n)
    logLevelWeights.push_back(logWeights[static_cast<std::size_t>(totEnergy - n * n)]);
  return -std::expm1(logWeights[static_cast<std::size_t>(totEnergy - 1)] -
                     logSumExp(logLevelWeights));
}

} // namespace morvath::analysis
