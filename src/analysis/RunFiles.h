// The readers of a run's result files, which refuse rows the run could not have written.
#pragma once

#include "Histogram.h"
#include "RunFormat.h"
#include "RunParameters.h"
#include "RunRecord.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

namespace morvath::analysis {

// The two files of a run. Each reader throws velda::Exception, its source the file's path and
// its message naming the line, for a file that is missing or not a regular file (a FIFO would
// keep the reader waiting), has other header lines, or holds a row that is not what the
// simulation writes, or could not write with the run's parameters. Their names and header lines
// are in RunFormat.h.

// The length and CRC-32 of a run's file as the run wrote it, decompressed from FILE.zst where
// only that is there (a study keeps trajectories so); nothing when neither is there.
std::optional<FileDigest> runFileDigest(const std::filesystem::path& file);

// Rows "sweep energy nx ny nz": sweeps numbered 1, 2, ... in order, quantum numbers >= 1 and
// the energy their sum of squares, at most mostForParticle0 (EnergyBounds.h), handed to onSweep one
// by one as they are read. At least one whole row. A last row without its line end is a row the run
// was writing when it ended: it is not handed on, and the read reports the file cut off.
struct TrajectoryRead {
  std::int64_t sweeps = 0; // whole rows
  bool cutOff = false;
};
// With lastSweep, the rows after it are not read (a stopped run's, after its checkpoint).
TrajectoryRead readTrajectory(const std::filesystem::path& file, const RunParameters& run,
                              const std::function<void(const SweepRecord&)>& onSweep,
                              std::int64_t lastSweep = INT64_MAX);

// Rows "energy count", one per occupied state: count >= 1, and the energy that of a state
// inside the edge (every number from 1 to @MaxEnergy - 1) that particle 0 can hold.
std::vector<StateCount> readDistribution(const std::filesystem::path& file,
                                         const RunParameters& run);

// The rows of a level distribution of the demon or of the gas: "block energy count", by block
// and then by rising energy, counts of at least 1. Whether blocks and energies fit the run is
// for its analysis to check (LevelAnalysis.h).
struct BlockCount {
  int block = 0;
  int energy = 0;
  std::int64_t count = 0;
};
std::vector<BlockCount> readBlockCounts(const std::filesystem::path& file,
                                        const ResultFileFormat& format);

} // namespace morvath::analysis
