#pragma once

#include "Arguments.h"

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

// The names after "@".
namespace parameterName {
inline constexpr const char* particles = "particles";
inline constexpr const char* cycles = "cycles";
inline constexpr const char* maxEnergy = "MaxEnergy";
inline constexpr const char* equilibration = "equilibration";
inline constexpr const char* totEnergy = "TotEnergy";
inline constexpr const char* seed = "RandomSeed";
inline constexpr const char* generator = "generator";
} // namespace parameterName

// The run's names, in the order of the usage texts.
args::Argument_List declareRunParameters();

// morvath's usage text, which every usage error carries, headed by the program's name.
std::string simulatorUsage(const std::string& programName);
// The head of morvath-analyse's usage text: the program's name and the run's parameters.
std::string analysisUsage(const std::string& programName);

} // namespace morvath
