#pragma once

#include "Histogram.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

namespace morvath::analysis {

// The two files of a run. Each reader throws velda::Exception, its source the file's path and
// its message naming the line, for a file that is missing, has other header lines, or holds a
// row that is not what the simulation writes. Their names and header lines are in RunFormat.h.

// Rows "sweep energy nx ny nz": sweeps numbered 1, 2, ... in order, quantum numbers >= 1 and
// the energy their sum of squares, handed to onSweep one by one as they are read. At least one
// whole row. A last row without its line end is a row the run was writing when it ended: it is
// not handed on, and the read reports the file cut off.
struct TrajectoryRead {
  std::int64_t sweeps = 0; // whole rows
  bool cutOff = false;
};
TrajectoryRead readTrajectory(const std::filesystem::path& file,
                              const std::function<void(const SweepRecord&)>& onSweep);

// Rows "energy count", one per occupied state: energy >= 3, count >= 1.
std::vector<StateCount> readDistribution(const std::filesystem::path& file);

} // namespace morvath::analysis
