// Tiny gases enumerated state by state: the plain reference of the exact laws.
#pragma once

#include <cstdint>
#include <vector>

// Every joint state of a tiny gas and its demon, listed one by one: 3N quantum numbers >= 1
// whose squares sum to at most E - 1, the demon holding the rest. All carry the same weight.
struct Enumeration {
  double jointStates = 0.0;
  std::vector<double> particleZeroEnergy; // joint states per energy of particle 0
  double acceptedShare = 0.0;             // of all trials, every trial equally likely
  std::vector<double> demonEnergy;        // joint states per energy of the demon
  std::vector<double> levelOccupation;    // per energy: particles there, summed over the states
};

Enumeration enumerateGas(int particles, int totEnergy);

// The number of k-tuples of quantum numbers >= 1 whose squares sum to at most y - 1, for
// y = 0 ... maxEnergy: k numbers and a demon holding at least 1 sharing y.
std::vector<std::int64_t> enumerateReservoir(int numbers, int maxEnergy);
