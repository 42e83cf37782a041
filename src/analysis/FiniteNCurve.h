// The theory against the energy per particle at one N, for a study's figures.
#pragma once

#include "RunParameters.h"

#include <iosfwd>
#include <optional>
#include <vector>

namespace morvath::analysis {

// The theory that a study's figures draw against the energy per particle at one N, as the
// summaries of runs at each TotEnergy give it: every figure comes from the functions the
// analysis of a run calls, so that a curve and a summary cannot follow different laws.
struct FiniteNPoint {
  int totEnergy = 0;
  double energyPerParticle = 0.0;          // TotEnergy / N
  std::optional<double> fittedTemperature; // temperature.fit_reference (expectedFitTemperature)
  double impliedTemperature = 0.0;         // temperature.implied: large N, the demon's share in
  double classicalTemperature = 0.0;       // 2 E / (3 N): equipartition, E/N = 3T/2
  double particleEnergy = 0.0;             // particle0_energy.theory
  std::optional<double> acceptance;        // acceptance.exact
  bool exact = false;                      // the law is the exact one, not its large-N form
};

// The theory at each total energy for runs shaped like `run` (its particles, cycles,
// equilibration and edge; its own TotEnergy plays no part). Throws velda::Exception when a total
// energy cannot be run with these parameters, or when there are none or more than
// maxFiniteNEnergies.
std::vector<FiniteNPoint> finiteNCurve(const RunParameters& run,
                                       const std::vector<int>& totEnergies);
constexpr std::size_t maxFiniteNEnergies = 10000;

// As CSV, under the header line "particles,TotEnergy,energy_per_particle,temperature_exact,
// temperature_large_n,temperature_classical,particle_energy,acceptance_exact,law"; a figure that
// does not exist is an empty field. Each number to 17 significant digits, so that the file gives
// the analysis's values to the last bit.
void writeFiniteNCurve(std::ostream& out, int particles, const std::vector<FiniteNPoint>& curve);

} // namespace morvath::analysis
