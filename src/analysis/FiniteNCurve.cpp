/*
 * Tabulates theoretical figures over a list of total energies and writes them as CSV. For each
 * energy, finiteNCurve copies the run, sets the energy, checks the parameters and only then
 * computes the point from the run's law. The writer takes the finished points and recomputes
 * nothing, so its particle count must be the one the curve was made with.
 */
#include "FiniteNCurve.h"

#include "EnergyBounds.h"
#include "ExactLaw.h"
#include "Exception.h"
#include "LargeN.h"
#include "RunAnalysis.h"

#include <iomanip>
#include <limits>
#include <ostream>
#include <string>

namespace morvath::analysis {
namespace {

// Why the curve cannot hold a run of these parameters, or "" when it can.
std::string faultOf(const RunParameters& run) {
  // Each text starts with a verb because finiteNCurve puts "a finite-N curve" in front of it. An
  // empty string means no fault.
  switch (firstFault(run)) {
  case RunFault::none:
    return "";
  case RunFault::noParticle:
    return "needs at least 1 particle";
  case RunFault::noBlock:
    return "needs at least 1 block (@cycles)";
  case RunFault::negativeEdge:
    return "needs an edge (@MaxEnergy) of 0 or more";
  case RunFault::nothingForDemon:
    break;
  }
  return "needs each TotEnergy above the ground state " +
         std::to_string(groundStateEnergy(run.particles)) + ", not " +
         std::to_string(run.totEnergy);
}

FiniteNPoint pointAt(const RunParameters& run) {
  const StateLaw law = lawOf(run);
  FiniteNPoint point;
  point.totEnergy = run.totEnergy;
  // The cast comes before the division: 10 over 4 particles gives 2.5, not 2.
  point.energyPerParticle = static_cast<double>(run.totEnergy) / run.particles;
  point.fittedTemperature = expectedFitTemperature(run, law);
  point.impliedTemperature = impliedTemperature(run.particles, run.totEnergy);
  point.classicalTemperature = 2.0 * point.energyPerParticle / 3.0;
  point.particleEnergy = law.meanEnergy();
  point.exact = law.isExact();
  // exactAcceptanceRatio has no large-N form to fall back on, so beyond the exact range the
  // acceptance stays unset and its CSV field empty.
  if (point.exact)
    point.acceptance = exactAcceptanceRatio(run.particles, run.totEnergy);
  return point;
}

void writeOptional(std::ostream& out, const std::optional<double>& value) {
  if (value)
    out << *value;
}

} // namespace

std::vector<FiniteNPoint> finiteNCurve(const RunParameters& run,
                                       const std::vector<int>& totEnergies) {
  if (totEnergies.empty() || totEnergies.size() > maxFiniteNEnergies)
    throw velda::Exception("Analysis",
                           "a finite-N curve takes 1 to " + std::to_string(maxFiniteNEnergies) +
                               " total energies, not " + std::to_string(totEnergies.size()));
  std::vector<FiniteNPoint> curve;
  curve.reserve(totEnergies.size());
  for (const int totEnergy : totEnergies) {
    RunParameters at = run;
    at.totEnergy = totEnergy;
    // One bad energy abandons the whole curve, including the points already computed.
    if (const std::string fault = faultOf(at); !fault.empty())
      throw velda::Exception("Analysis", "a finite-N curve " + fault);
    curve.push_back(pointAt(at));
  }
  return curve;
}

void writeFiniteNCurve(std::ostream& out, int particles, const std::vector<FiniteNPoint>& curve) {
  out << "particles,TotEnergy,energy_per_particle,temperature_exact,temperature_large_n,"
         "temperature_classical,particle_energy,acceptance_exact,law\n"
      << std::setprecision(std::numeric_limits<double>::max_digits10);
  // The fields must keep the order of the header line. An unset value prints nothing between its
  // commas, so later columns do not shift.
  for (const FiniteNPoint& point : curve) {
    out << particles << ',' << point.totEnergy << ',' << point.energyPerParticle << ',';
    writeOptional(out, point.fittedTemperature);
    out << ',' << point.impliedTemperature << ',' << point.classicalTemperature << ','
        << point.particleEnergy << ',';
    writeOptional(out, point.acceptance);
    out << ',' << (point.exact ? "exact" : "large-N") << '\n';
  }
}

} // namespace morvath::analysis
