// The temperature fitted to a run's counts per state, its error, and the reference a correct
// run's fit estimates.
#pragma once

#include "ExactLaw.h"
#include "RunParameters.h"
#include "SampleBatches.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace morvath::analysis {

using morvath::RunParameters;

// T by maximum likelihood: the counts of all states inside the histogram's edge, of energies
// 3 up to the highest the batches keep (fixed before the run), as samples of a law
// proportional to g(e) e^{-e/T} over those energies, with g(e) the number of states of energy
// e inside the edge. No energy is left out for its count, so which samples enter never
// depends on the data. The same fit to the law's expected counts gives the reference it is
// compared with: the exact finite-N law is not exponential, so the implied temperature is not
// what the fit should find. The error comes from the jackknife over the batches (Efron &
// Stein, Ann. Stat. 9, 586 (1981)), which carries the correlation of the samples with it.
struct TemperatureFit {
  bool done = false;
  std::string missing; // why there is no fit, when not done
  double temperature = 0.0;
  std::optional<double> error; // none when the batches are too few
  double reference = 0.0;      // the same fit to the law's expected counts
  std::size_t energies = 0;    // with states inside the edge
  int highestEnergy = 0;
  double logScale = 0.0; // ln of the fitted count of one state is logScale - energy / T
};
TemperatureFit fitTemperature(const SampleBatches& batches, const StateLaw& law, int edge,
                              bool withError);
// The same fit to counts per batch and energy ([batch][energy], every batch as long), of
// energies 3 up to the table's last, against states inside the edge.
TemperatureFit fitTemperatureToCounts(const std::vector<std::vector<std::int64_t>>& perBatch,
                                      const StateLaw& law, int edge, bool withError);

// The same fit made to the law's expected counts over the energies the run's fit uses (3 up to
// the highest its planned batches keep, inside its edge): the temperature a correct run's fit
// estimates, the summary's temperature.fit_reference, known before the run. None where the run
// fits no temperature (N = 1, an edge below 3, fewer than 2 energies).
std::optional<double> expectedFitTemperature(const RunParameters& run, const StateLaw& law);

// Why a run fits no temperature whatever its counts (N = 1), or "".
std::string whyNoFit(const RunParameters& run);

} // namespace morvath::analysis
