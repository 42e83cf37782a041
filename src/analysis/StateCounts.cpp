#include "StateCounts.h"

#include <algorithm>

namespace morvath::analysis {

std::vector<std::int64_t> stateCounts(int maxEnergy, int edge) {
  std::vector<std::int64_t> counts(static_cast<std::size_t>(std::max(maxEnergy + 1, 0)), 0);
  // 64-bit energies: an edge near the int range must not wrap n² into a small energy.
  const std::int64_t largest = std::int64_t{edge} - 1;
  for (std::int64_t x = 1; x <= largest && x * x + 2 <= maxEnergy; ++x)
    for (std::int64_t y = 1; y <= largest && x * x + y * y + 1 <= maxEnergy; ++y)
      for (std::int64_t z = 1; z <= largest && x * x + y * y + z * z <= maxEnergy; ++z)
        ++counts[static_cast<std::size_t>(x * x + y * y + z * z)];
  return counts;
}

} // namespace morvath::analysis
