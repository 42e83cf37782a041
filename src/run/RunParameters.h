// A run's parameters as a plain value, and what makes a run impossible.
#pragma once

#include <string>

namespace morvath {

// The parameters of a run, written "@name value" to either program.
struct RunParameters {
  int particles = 0;
  int cycles = 0;          // blocks of sweepsPerBlock sweeps
  int maxEnergy = 0;       // the histogram's edge: quantum numbers below it are recorded
  int equilibration = 0;   // blocks 0 ... equilibration are not sampled
  int totEnergy = 0;       // system plus demon
  long seed = -1;          // the seed of the simulator's next sweep; negative: from the clock
  std::string generator{}; // @generator: "philox" or a GSL type; empty: GSL_RNG_TYPE decides
};

// The names after "@", also the keys of the record's "parameters".
namespace parameterName {
inline constexpr const char* particles = "particles";
inline constexpr const char* cycles = "cycles";
inline constexpr const char* maxEnergy = "MaxEnergy";
inline constexpr const char* equilibration = "equilibration";
inline constexpr const char* totEnergy = "TotEnergy";
inline constexpr const char* seed = "RandomSeed";
inline constexpr const char* generator = "generator";
} // namespace parameterName

// What keeps the gas of these parameters from being run, in the order the checks are made.
enum class RunFault {
  none,
  noParticle,      // particles < 1: the ground state places at least one
  noBlock,         // cycles < 1: a run without sweeps writes files that look like a finished one
  negativeEdge,    // maxEnergy < 0: the histogram cannot have a negative edge
  nothingForDemon, // totEnergy <= 3 · particles: the demon starts with nothing to pay a step
};

// The first of the faults above that the parameters have; RunFault::none when they have none.
RunFault firstFault(const RunParameters& run);

} // namespace morvath
