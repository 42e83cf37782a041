#include "TemperatureFit.h"

#include "Estimators.h"
#include "RunReading.h"
#include "StateCounts.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace morvath::analysis {

std::string whyNoFit(const RunParameters& run) {
  if (run.particles == 1)
    return "at N = 1 every state below TotEnergy is equally likely, so there is no temperature "
           "to fit";
  return "";
}

namespace {

// The energies 3 ... highest with states inside the edge and allowed by the law, and ln of
// their numbers of states.
struct FitEnergies {
  std::vector<std::size_t> index;
  std::vector<double> energies, logStates;
};

FitEnergies fitEnergies(const StateLaw& law, int edge, int highest) {
  FitEnergies fit;
  const std::vector<std::int64_t> states = stateCounts(highest, edge);
  for (int e = 3; e <= highest; ++e)
    if (states[static_cast<std::size_t>(e)] > 0 && law.probability(e) > 0.0) {
      fit.index.push_back(static_cast<std::size_t>(e));
      fit.energies.push_back(e);
      fit.logStates.push_back(std::log(static_cast<double>(states[static_cast<std::size_t>(e)])));
    }
  return fit;
}

struct Moments {
  double samples = 0.0, mean = 0.0, variance = 0.0;
};

// Of the energies with the given counts (or weights).
Moments momentsOf(const FitEnergies& fit, const std::vector<double>& counts) {
  Moments m;
  double sum = 0.0;
  double squares = 0.0;
  for (std::size_t i = 0; i < fit.index.size(); ++i) {
    m.samples += counts[i];
    sum += counts[i] * fit.energies[i];
    squares += counts[i] * fit.energies[i] * fit.energies[i];
  }
  m.mean = sum / m.samples;
  m.variance = std::max(squares / m.samples - m.mean * m.mean, 0.0);
  return m;
}

// The fitted rate 1 / T of counts per energy, or nothing when their mean lies at an end of the
// energies (all samples at the lowest or at the highest).
std::optional<double> fittedRate(const FitEnergies& fit, const std::vector<double>& counts) {
  const Moments m = momentsOf(fit, counts);
  if (!(m.samples > 0.0 && m.mean > fit.energies.front() && m.mean < fit.energies.back()))
    return std::nullopt;
  return maximumLikelihoodRate(fit.energies, fit.logStates, m.mean);
}

// The law's expected counts of all states of each energy, per sample.
std::vector<double> expectedCounts(const FitEnergies& fit, const StateLaw& law) {
  std::vector<double> expected;
  for (std::size_t i = 0; i < fit.index.size(); ++i)
    expected.push_back(
        std::exp(fit.logStates[i] + law.logProbability(static_cast<int>(fit.energies[i]))));
  return expected;
}

// The fit made to the law's expected counts: what the fit to a correct run's counts estimates.
std::optional<double> referenceTemperature(const FitEnergies& fit, const StateLaw& law) {
  const std::optional<double> rate = fittedRate(fit, expectedCounts(fit, law));
  if (!rate || *rate <= 0.0)
    return std::nullopt;
  return 1.0 / *rate;
}

std::vector<double> countsAt(const FitEnergies& fit, const std::vector<std::int64_t>& perEnergy) {
  std::vector<double> counts;
  for (const std::size_t e : fit.index)
    counts.push_back(static_cast<double>(perEnergy[e]));
  return counts;
}

// T fitted with each batch left out in turn, or nothing if leaving a batch out fits no T.
std::optional<std::vector<double>>
leftOutTemperatures(const FitEnergies& fit, const std::vector<std::vector<std::int64_t>>& perBatch,
                    const std::vector<double>& totals) {
  std::vector<double> leftOut;
  for (const std::vector<std::int64_t>& batch : perBatch) {
    std::vector<double> without = countsAt(fit, batch);
    for (std::size_t i = 0; i < without.size(); ++i)
      without[i] = totals[i] - without[i];
    const std::optional<double> rate = fittedRate(fit, without);
    if (!rate || *rate <= 0.0)
      return std::nullopt;
    leftOut.push_back(1.0 / *rate);
  }
  return leftOut;
}

} // namespace

TemperatureFit fitTemperature(const SampleBatches& batches, const StateLaw& law, int edge,
                              bool withError) {
  return fitTemperatureToCounts(batches.energyCounts(), law, edge, withError);
}

TemperatureFit fitTemperatureToCounts(const std::vector<std::vector<std::int64_t>>& perBatch,
                                      const StateLaw& law, int edge, bool withError) {
  TemperatureFit fit;
  // Energies 3, 6 and 9 have states with every number below 3; a lower edge holds one.
  if (edge < 3) {
    fit.missing = "@MaxEnergy " + std::to_string(edge) +
                  " leaves one energy inside the histogram, which fits no temperature (raise it)";
    return fit;
  }
  const int highest = perBatch.empty() ? 0 : static_cast<int>(perBatch.front().size()) - 1;
  const FitEnergies energies = fitEnergies(law, edge, highest);
  if (energies.index.size() < 2) {
    fit.missing = "the law allows fewer than 2 energies inside @MaxEnergy " + std::to_string(edge);
    return fit;
  }
  std::vector<double> totals(energies.index.size(), 0.0);
  for (const std::vector<std::int64_t>& batch : perBatch) {
    const std::vector<double> counts = countsAt(energies, batch);
    for (std::size_t i = 0; i < counts.size(); ++i)
      totals[i] += counts[i];
  }
  const std::optional<double> reference = referenceTemperature(energies, law);
  if (!reference) {
    fit.missing = "the law's counts do not fall with energy here, so there is no temperature";
    return fit;
  }
  const std::optional<double> rate = fittedRate(energies, totals);
  if (!rate || *rate <= 0.0) {
    fit.missing = "the counts inside the edge do not fall with energy (too few samples, or "
                  "@MaxEnergy too low), so they fit no temperature";
    return fit;
  }
  fit.done = true;
  fit.temperature = 1.0 / *rate;
  fit.reference = *reference;
  fit.energies = energies.index.size();
  fit.highestEnergy = static_cast<int>(energies.energies.back());
  // The fitted count of one state: samples inside the range times e^{-e/T} / Z.
  double largest = -std::numeric_limits<double>::infinity();
  double partition = 0.0;
  for (std::size_t i = 0; i < energies.index.size(); ++i)
    largest = std::max(largest, energies.logStates[i] - *rate * energies.energies[i]);
  for (std::size_t i = 0; i < energies.index.size(); ++i)
    partition += std::exp(energies.logStates[i] - *rate * energies.energies[i] - largest);
  fit.logScale =
      std::log(std::accumulate(totals.begin(), totals.end(), 0.0)) - largest - std::log(partition);
  if (withError)
    if (const auto leftOut = leftOutTemperatures(energies, perBatch, totals))
      fit.error = withLawVariance(jackknifeError(*leftOut),
                                  momentsOf(energies, expectedCounts(energies, law)).variance,
                                  momentsOf(energies, totals).variance);
  return fit;
}

std::optional<double> expectedFitTemperature(const RunParameters& run, const StateLaw& law) {
  if (!whyNoFit(run).empty() || run.maxEnergy < 3)
    return std::nullopt;
  const std::int64_t samples = plannedSamples(run);
  const int highest = highestFitEnergy(law, run.maxEnergy, static_cast<double>(samples),
                                       plannedBatchCount(samples));
  const FitEnergies energies = fitEnergies(law, run.maxEnergy, highest);
  if (energies.index.size() < 2)
    return std::nullopt;
  return referenceTemperature(energies, law);
}

} // namespace morvath::analysis
