// The data files the run's figures are drawn from, next to the run's files.
#pragma once

#include "LevelAnalysis.h"
#include "RunAnalysis.h"

#include <filesystem>
#include <vector>

namespace morvath::analysis {

// Data for the plots, next to the run's files: "trajectory_plot.dat" (sweep, energy, running
// mean after equilibration, at most about 20000 rows) and "lncount_plot.dat" (energy, ln of the
// expected count of one state under the law, ln of the fitted one). Each has a line of column
// titles for the plot's key. Each is written whole or not at all (see ResultFile::draft).
// Returns the files written.
std::vector<std::filesystem::path> writePlotData(const std::filesystem::path& folder,
                                                 const RunParameters& run, const RunData& data,
                                                 const RunSummary& summary);

// "demon_plot.dat" (energy 1 up to the highest seen, observed count, the law's expected count,
// the fitted line's) and "gas_plot.dat" (each occupied level: energy, g(e), ln of the observed
// occupation per state, ln of the law's), each under a '#' line; only for a run with its level
// distributions. Returns the files.
std::vector<std::filesystem::path> writeLevelPlots(const std::filesystem::path& folder,
                                                   const RunParameters& run,
                                                   const RunSummary& summary,
                                                   const LevelSummary& levels);

} // namespace morvath::analysis
