// EnergyBounds.h's figures for the "particles totEnergy" pairs on standard input, a line each:
// the pair, the ground state, 1 when the total runs (else 0), the most particle 0 can hold.
#include "EnergyBounds.h"

#include <cstdint>
#include <iostream>

int main() {
  std::int64_t particles = 0;
  std::int64_t totEnergy = 0;
  while (std::cin >> particles >> totEnergy)
    std::cout << particles << ' ' << totEnergy << ' ' << morvath::groundStateEnergy(particles)
              << ' ' << int{morvath::leavesDemonRoom(particles, totEnergy)} << ' '
              << morvath::mostForParticle0(particles, totEnergy) << '\n';
  return std::cin.eof() ? 0 : 1;
}
