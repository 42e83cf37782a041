#include "RunParameters.h"

#include "EnergyBounds.h"

namespace morvath {

RunFault firstFault(const RunParameters& run) {
  if (run.particles < 1)
    return RunFault::noParticle;
  if (run.cycles < 1)
    return RunFault::noBlock;
  if (run.maxEnergy < 0)
    return RunFault::negativeEdge;
  // In 64 bits, so that a ground-state energy beyond the int range cannot wrap into a pass.
  if (!leavesDemonRoom(run.particles, run.totEnergy))
    return RunFault::nothingForDemon;
  return RunFault::none;
}

} // namespace morvath
