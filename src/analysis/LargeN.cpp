#include "LargeN.h"

#include "Exception.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <ostream>
#include <sstream>
#include <string>

namespace morvath::analysis {
namespace {

// A number as a reader writes it: 300, 300.5, never 300.000000.
std::string shortNumber(double value) {
  std::ostringstream text;
  text << std::setprecision(15) << value;
  return text.str();
}

// Terms are taken relative to the first, e^{-(n² - 1)/T}, so that nothing underflows at low
// temperature; beyond an exponent of 60 they no longer change a double sum.
constexpr double lastExponent = 60.0;
constexpr double coldestTemperature = 1e-3;

struct Sums {
  double weights = 0.0;       // sum of e^{-(n² - 1)/T}
  double squareWeights = 0.0; // sum of n² e^{-(n² - 1)/T}
  double fourthWeights = 0.0; // sum of n⁴ e^{-(n² - 1)/T}
};

Sums relativeSums(double temperature) {
  Sums sums;
  for (double n = 1.0;; n += 1.0) {
    const double exponent = (n * n - 1.0) / temperature;
    if (exponent > lastExponent)
      return sums;
    const double weight = std::exp(-exponent);
    sums.weights += weight;
    sums.squareWeights += n * n * weight;
    sums.fourthWeights += n * n * n * n * weight;
  }
}

} // namespace

double partitionSum(double temperature) {
  return std::exp(-1.0 / temperature) * partitionSumAboveGround(temperature);
}

double partitionSumAboveGround(double temperature) { return relativeSums(temperature).weights; }

double meanSquareNumber(double temperature) {
  const Sums sums = relativeSums(temperature);
  return sums.squareWeights / sums.weights;
}

double meanParticleEnergy(double temperature) { return 3.0 * meanSquareNumber(temperature); }

double particleEnergyVariance(double temperature) {
  const Sums sums = relativeSums(temperature);
  const double mean = sums.squareWeights / sums.weights;
  return 3.0 * std::max(sums.fourthWeights / sums.weights - mean * mean, 0.0);
}

double meanDemonEnergy(double temperature) { return -1.0 / std::expm1(-1.0 / temperature); }

double acceptanceRatio(double temperature) {
  return 1.0 - 1.0 / partitionSumAboveGround(temperature);
}

double temperatureFor(int numbers, double energy) {
  const double least = numbers + 1.0;
  if (energy < least)
    throw velda::Exception("Analysis", "an energy of " + shortNumber(energy) + " cannot hold " +
                                           std::to_string(numbers) +
                                           " quantum numbers of at least 1 and the demon");
  const auto excess = [&](double t) {
    return numbers * meanSquareNumber(t) + meanDemonEnergy(t) - energy;
  };
  // The held energy grows with T, from numbers + 1 at T -> 0 to more than T (the demon's share
  // alone exceeds T), so the root lies between coldestTemperature and energy + 1.
  double low = coldestTemperature;
  double high = energy + 1.0;
  // Bisection in ln T: each step halves the ratio high / low, down to the last bits of a double.
  while (high / low - 1.0 > 1e-14) {
    const double middle = std::sqrt(low * high);
    (excess(middle) < 0.0 ? low : high) = middle;
  }
  return std::sqrt(low * high);
}

double impliedTemperature(int particles, int totEnergy) {
  return temperatureFor(3 * particles, totEnergy);
}

std::vector<LargeNPoint> largeNCurve(double low, double high, int samples) {
  // Written so that NaN fails each test.
  if (!(low > 0.0 && high > low && std::isfinite(high)))
    throw velda::Exception("Analysis", "a curve's temperatures must satisfy 0 < low < high, not " +
                                           shortNumber(low) + " to " + shortNumber(high));
  if (samples < 2 || samples > maxCurveSamples)
    throw velda::Exception("Analysis", "a curve takes 2 to " + std::to_string(maxCurveSamples) +
                                           " samples, not " + std::to_string(samples));
  std::vector<LargeNPoint> curve;
  curve.reserve(static_cast<std::size_t>(samples));
  for (int i = 0; i < samples; ++i) {
    // The last sample is `high` itself, not low plus a sum of rounded steps.
    const double temperature = i + 1 == samples ? high : low + (high - low) * i / (samples - 1.0);
    curve.push_back({temperature, meanParticleEnergy(temperature), acceptanceRatio(temperature)});
  }
  return curve;
}

void writeLargeNCurve(std::ostream& out, const std::vector<LargeNPoint>& curve) {
  out << "temperature,particle_energy,acceptance\n" << std::setprecision(12);
  for (const LargeNPoint& point : curve)
    out << point.temperature << ',' << point.particleEnergy << ',' << point.acceptance << '\n';
}

} // namespace morvath::analysis
