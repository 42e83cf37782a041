#pragma once

#include "Estimators.h"
#include "ExactLaw.h"
#include "GoodnessOfFit.h"
#include "RunFiles.h"

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <vector>

namespace morvath::analysis {

constexpr int sweepsPerBlock = 1000;

// The parameters the run was made with.
struct RunParameters {
  int particles = 0;
  int cycles = 0;        // blocks of sweepsPerBlock sweeps
  int maxEnergy = 0;     // the histogram's edge: quantum numbers below it are recorded
  int equilibration = 0; // blocks 0 ... equilibration are not sampled
  int totEnergy = 0;
};

struct RunData {
  std::vector<SweepRecord> sweeps;
  std::vector<StateCount> histogram;
};

// Reads both files from the folder and checks that they and the parameters belong together:
// cycles · 1000 sweeps, and a histogram equal to the one the sampled sweeps of the trajectory
// make. Throws velda::Exception naming the file and the fault.
RunData readRun(const std::filesystem::path& folder, const RunParameters& run);

// The index of the first sweep record sampled into the histogram (sweep number minus 1).
std::size_t firstSampledIndex(const RunParameters& run);

// T from the straight line through ln(mean count of one state) against energy, one point per
// energy with states inside the histogram's edge, weighted by its total count. Only energies
// with at least leastCount samples take part: ln of a small count is biased and noisy.
struct TemperatureFit {
  LineFit line; // of ln(count of one state) = intercept + slope · energy
  double temperature = 0.0;
  double error = 0.0;
};
TemperatureFit fitTemperature(const std::vector<StateCount>& histogram, int edge,
                              double leastCount);

struct RunSummary {
  double impliedTemperature = 0.0;
  TemperatureFit fit;
  double leastFitCount = 0.0;
  MeanEstimate energy; // of particle 0 after equilibration
  StateLaw law;        // exact, unless TotEnergy is too large
  double largeNEnergy = 0.0;
  double largeNDemonEnergy = 0.0;
  std::optional<double> exactAcceptance;
  double largeNAcceptance = 0.0;
  GoodnessOfFit fitToLaw;
};
// Throws velda::Exception when nothing was sampled or the parameters cannot be run.
RunSummary analyseRun(const RunParameters& run, const RunData& data);

void printSummary(std::ostream& out, const RunParameters& run, const RunSummary& summary);

// Data for the plots, next to the run's files: "trajectory_plot.dat" (sweep, energy, running
// mean after equilibration, at most about 20000 rows) and "lncount_plot.dat" (energy, ln of the
// expected count of one state under the law, ln of the fitted one). Each has a line of column
// titles for the plot's key. Returns the files written.
std::vector<std::filesystem::path> writePlotData(const std::filesystem::path& folder,
                                                 const RunParameters& run, const RunData& data,
                                                 const RunSummary& summary);

} // namespace morvath::analysis
