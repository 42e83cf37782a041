// A row of particle 0's histogram, a sweep's record of particle 0, and the energy shells.
#pragma once

#include <cstdint>
#include <vector>

namespace morvath::analysis {

// One row of the histogram of particle 0's states: a state's energy and how often it was seen.
struct StateCount {
  int energy = 0;
  std::int64_t count = 0;
};

// Particle 0 after one sweep.
struct SweepRecord {
  int energy = 0;
  int nx = 0, ny = 0, nz = 0;
};

// What the histogram holds at one energy, without knowing which state each row stands for:
// enough for per-state statistics, since the states of one energy are equally likely.
struct Shell {
  std::int64_t rows = 0;  // occupied states
  std::int64_t total = 0; // sum of their counts
};

// Shells indexed by energy, up to the highest energy in the rows.
std::vector<Shell> shellsOf(const std::vector<StateCount>& rows);

} // namespace morvath::analysis
