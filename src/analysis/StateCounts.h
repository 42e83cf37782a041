// The number of states of particle 0 at each energy, inside an edge or not.
#pragma once

#include <cstdint>
#include <limits>
#include <vector>

namespace morvath::analysis {

// g(e) for e = 0 ... maxEnergy: the number of states (nx, ny, nz), each number from 1 to
// edge - 1, of energy nx² + ny² + nz². Without an edge every state counts; with the histogram's
// edge (@MaxEnergy) these are the states the histogram can hold.
std::vector<std::int64_t> stateCounts(int maxEnergy, int edge = std::numeric_limits<int>::max());

} // namespace morvath::analysis
