#pragma once

#include "Histogram.h"

#include <filesystem>
#include <vector>

namespace morvath::analysis {

// The two files of a run. Each reader throws velda::Exception, its source the file's path and
// its message naming the line, for a file that is missing, has other header lines, or holds a
// row that is not what the simulation writes.

extern const char* const trajectoryFileName;   // "et.dat"
extern const char* const distributionFileName; // "energy_distribution.dat"

// Rows "sweep energy nx ny nz": sweeps numbered 1, 2, ... in order, quantum numbers >= 1 and
// the energy their sum of squares. At least one sweep; the record at index k - 1 is sweep k's.
std::vector<SweepRecord> readTrajectory(const std::filesystem::path& file);

// Rows "energy count", one per occupied state: energy >= 3, count >= 1.
std::vector<StateCount> readDistribution(const std::filesystem::path& file);

} // namespace morvath::analysis
