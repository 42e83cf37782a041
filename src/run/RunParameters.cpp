#include "RunParameters.h"

#include <cstdint>

namespace morvath {

RunFault firstFault(const RunParameters& run) {
  if (run.particles < 1)
    return RunFault::noParticle;
  if (run.cycles < 1)
    return RunFault::noBlock;
  if (run.maxEnergy < 0)
    return RunFault::negativeEdge;
  // In 64 bits, so that a ground-state energy beyond the int range cannot wrap into a pass.
  if (std::int64_t{run.totEnergy} <= 3 * std::int64_t{run.particles})
    return RunFault::nothingForDemon;
  return RunFault::none;
}

} // namespace morvath
