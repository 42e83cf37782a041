#pragma once

#include "MorvathSys.h"
#include "RunWords.h"

#include <functional>
#include <string>

namespace morvath {

// The parameters of a run, read and checked as simulationParameters does (RunWords.h), and
// their generator, or else GSL_RNG_TYPE's, one that the gas offers and that per-sweep seeding
// leaves correct: every refusal is thrown as velda::Exception. Writes the warning for a missing
// seed on standard output.
RunParameters readRunParameters(const args::Arguments& arguments);

// The name of the generator a run with these (checked) parameters draws from: "philox", or the
// GSL type that @generator or else GSL_RNG_TYPE names, mt19937 when neither does.
std::string generatorName(const RunParameters& run);

// The gas of the run in its ground state; a gas too large for memory is refused.
MorvathSys buildGroundState(RunParameters& run);

// One whole run, from the command line to the result files and the closing report.
// Every refusal is thrown as velda::Exception, a gas whose energy no longer adds up as
// EnergyMismatch; run it inside exitStatusOf.
void runSimulation(int argc, char** argv, const args::Argument_List& names,
                   const std::string& usage);

// The program's error guard: runs `program` and gives the process's exit status, 0 when it
// returns. A refusal (velda::Exception) or the gas's energy-consistency stop (EnergyMismatch)
// is written with a line end on standard error and gives 1. Other exceptions pass on and end
// the process abnormally.
int exitStatusOf(const std::function<void()>& program);

} // namespace morvath
