#pragma once

#include "Arguments.h"
#include "MorvathSys.h"

#include <string>

namespace morvath {

// The names a run declares: particles, cycles, MaxEnergy, equilibration, TotEnergy, RandomSeed.
args::Argument_List declareParameters();

// The usage text that every usage error carries, headed by the program's name as invoked.
std::string usageText(const std::string& programName);

struct RunParameters {
  int particles = 0;
  int cycles = 0;        // blocks of 1000 sweeps
  int equilibration = 0; // blocks up to this index are not sampled
  int maxEnergy = 0;     // histogram edge
  int totEnergy = 0;     // system plus demon
  long seed = -1;        // seed of the next sweep; negative: drawn from the clock
};

// The parameters of a run, read in their fixed order and checked: every refusal is thrown
// as velda::Exception. Writes the warning for a missing seed on standard output.
RunParameters readRunParameters(args::Arguments& arguments);

// The gas of the run in its ground state; a gas too large for memory is refused.
MorvathSys buildGroundState(RunParameters& run);

// One whole run, from the command line to the result files and the closing report.
// Every refusal is thrown as velda::Exception; the caller prints it and ends with status 1.
void runSimulation(int argc, char** argv, const args::Argument_List& names,
                   const std::string& usage);

} // namespace morvath
