// What a total energy allows a gas of N particles: its ground state, the totals that run, and
// the most the demon and particle 0 can hold. workflow/scripts/study_file.py keeps a checked copy.
#pragma once

#include <cstdint>

namespace morvath {

// Each of a particle's three quantum numbers is at least 1, so N particles hold at least 3N.
constexpr std::int64_t groundStateEnergy(std::int64_t particles) { return 3 * particles; }

// A run needs a total that leaves the demon at least 1 above the ground state.
constexpr bool leavesDemonRoom(std::int64_t particles, std::int64_t totEnergy) {
  return totEnergy > groundStateEnergy(particles);
}

// The most the demon can hold: all that the ground state leaves.
constexpr std::int64_t mostForDemon(std::int64_t particles, std::int64_t totEnergy) {
  return totEnergy - groundStateEnergy(particles);
}

// The most particle 0 can hold: the others keep their ground state and the demon 1.
constexpr std::int64_t mostForParticle0(std::int64_t particles, std::int64_t totEnergy) {
  return totEnergy - groundStateEnergy(particles - 1) - 1;
}

} // namespace morvath
