#pragma once

#include "Arguments.h"
#include "MorvathSys.h"
#include "RunParameters.h"

#include <string>

namespace morvath {

// The parameters of a run, read in their fixed order and checked: every refusal is thrown
// as velda::Exception. Writes the warning for a missing seed on standard output.
RunParameters readRunParameters(args::Arguments& arguments);

// The name of the generator a run with these (checked) parameters draws from: "philox", or the
// GSL type that @generator or else GSL_RNG_TYPE names, mt19937 when neither does.
std::string generatorName(const RunParameters& run);

// The gas of the run in its ground state; a gas too large for memory is refused.
MorvathSys buildGroundState(RunParameters& run);

// One whole run, from the command line to the result files and the closing report.
// Every refusal is thrown as velda::Exception; the caller prints it and ends with status 1.
void runSimulation(int argc, char** argv, const args::Argument_List& names,
                   const std::string& usage);

} // namespace morvath
