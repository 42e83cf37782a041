#include "BatchChoice.h"

#include "RunReading.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <sstream>
#include <vector>

namespace morvath::analysis {

std::string equilibrationTooShort(const RunParameters& run, double tau) {
  const double discarded = static_cast<double>(firstSampledIndex(run));
  if (discarded >= equilibrationInTau * tau)
    return "";
  std::ostringstream text;
  text << "the " << firstSampledIndex(run) << " sweeps left out for equilibration are "
       << std::fixed << std::setprecision(1) << discarded / tau << " tau_int, fewer than the "
       << static_cast<int>(equilibrationInTau) << " the run needs to forget its start";
  return text.str();
}

std::string remedyCommand(const RunParameters& run, std::int64_t equilibration,
                          std::int64_t cycles) {
  const std::string length = " @cycles " + std::to_string(cycles);
  if (equilibration != run.equilibration)
    return "run again with @equilibration " + std::to_string(equilibration) + length;
  // Only longer: the run itself can go on to that length, with the same bytes as a fresh run.
  return "run again with" + length + " (or extend this run: morvath --continue FOLDER" + length +
         ")";
}

double tauScatter(double tau, double samples) {
  return std::sqrt(2.0 * (2.0 * sokalWindowFactor * tau + 1.0) / samples);
}

RunLength remedyLength(const RunParameters& run, std::int64_t samples, double tau) {
  const double sampled = static_cast<double>(samples);
  // Subtracting the series' own mean leaves Sokal's estimate short by about (2W + 1) / n of
  // itself (Madras & Sokal), 14% at 85 tau_int: a longer run finds a longer time.
  tau *= 1.0 + (2.0 * sokalWindowFactor * tau + 1.0) / sampled;
  const double known = tauScatter(tau, sampled);
  // tau_int with room for both scatters; the new run's own falls as it grows longer.
  const auto roomyTau = [&](double newSamples) {
    return tau * (1.0 + remedyMargin * std::hypot(known, tauScatter(tau, newSamples)));
  };
  const double perBatchRule = static_cast<double>(leastBatches) * batchLengthInTau;
  double needed = perBatchRule * roomyTau(perBatchRule * tau);
  for (int step = 0; step < 50; ++step) // a fixed point: roomyTau falls as needed grows
    needed = perBatchRule * roomyTau(needed);
  const double newSamples = std::max(needed, sampled);
  const double equilibrationSweeps = equilibrationInTau * roomyTau(newSamples);
  RunLength length;
  length.equilibration = std::max<std::int64_t>(
      run.equilibration,
      static_cast<std::int64_t>(std::ceil(equilibrationSweeps / sweepsPerBlock)) - 1);
  length.cycles =
      length.equilibration + 1 + static_cast<std::int64_t>(std::ceil(newSamples / sweepsPerBlock));
  return length;
}

BatchChoice chooseBatches(const RunParameters& run, std::int64_t samples,
                          const Autocorrelation& correlation, std::size_t plannedBatches) {
  const double sweeps = static_cast<double>(samples);
  const auto longer = [&](double factor) {
    return remedyCommand(
        run, run.equilibration,
        run.equilibration + 1 +
            static_cast<std::int64_t>(std::ceil(factor * sweeps / sweepsPerBlock)));
  };
  BatchChoice choice;
  if (!correlation.converged) {
    // The time is then at least what the window has summed, so the equilibration may be too
    // short by it already; a run 4 times as long, twice the equilibration that time asks for,
    // is the least to try, since nothing here says how long the time is.
    const std::string early = equilibrationTooShort(run, correlation.tau);
    const auto blocks = static_cast<std::int64_t>(std::ceil(4.0 * sweeps / sweepsPerBlock));
    const std::int64_t equilibration =
        early.empty() ? run.equilibration
                      : static_cast<std::int64_t>(
                            std::ceil(2.0 * equilibrationInTau * correlation.tau / sweepsPerBlock));
    choice.missing = "the autocorrelation of particle 0's energy does not die out within half of " +
                     std::to_string(samples) + " sampled sweeps" + (early.empty() ? "" : ", and ") +
                     early + "; " + remedyCommand(run, equilibration, equilibration + 1 + blocks);
    return choice;
  }
  if (plannedBatches < leastBatches) { // a run cut off after a few sweeps
    const double least = static_cast<double>(leastBatches * leastBatchLength);
    choice.missing = std::to_string(samples) + " sampled sweeps are too few for " +
                     std::to_string(leastBatches) + " batches; " +
                     longer(std::max(least / sweeps, 1.1));
    return choice;
  }
  const double tau = correlation.tau;
  const double held = sweeps / (batchLengthInTau * tau);
  std::vector<std::string> failed;
  if (std::string early = equilibrationTooShort(run, tau); !early.empty())
    failed.push_back(std::move(early));
  if (held < static_cast<double>(leastBatches)) {
    std::ostringstream text;
    text << samples << " sampled sweeps hold " << std::fixed << std::setprecision(1) << held
         << " batches of " << static_cast<int>(batchLengthInTau)
         << " tau_int, where an error bar needs " << leastBatches;
    failed.push_back(text.str());
  }
  if (failed.empty()) {
    choice.batches = std::min(static_cast<std::size_t>(held), plannedBatches);
    return choice;
  }
  const RunLength length = remedyLength(run, samples, tau);
  for (std::size_t i = 0; i < failed.size(); ++i)
    choice.missing += (i == 0 ? "" : ", and ") + failed[i];
  choice.missing += "; " + remedyCommand(run, length.equilibration, length.cycles);
  return choice;
}

FlooredError flooredError(double batchError, double tau, double variance, std::int64_t samples) {
  return {batchError, std::sqrt(2.0 * tau * variance / static_cast<double>(samples))};
}

double testCovarianceScale(const FlooredError& error, std::size_t batchesUsed,
                           std::size_t runBatches) {
  return batchesUsed < runBatches ? error.scale() * error.scale() : 1.0;
}

} // namespace morvath::analysis
