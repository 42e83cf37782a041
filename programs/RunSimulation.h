// morvath's run from words to files: a new run, or one continued from its checkpoint.
#pragma once

#include "CommandLine.h"

#include <string>
#include <vector>

namespace morvath {

// One whole run, from the parameters' words ("@particles", "100", ...; no program name) to the
// result files in options.folder and the closing report on standard output. Callable more than
// once in a process: it changes no working directory, never exits, and keeps nothing between
// runs. Every refusal is thrown as velda::Exception, a gas whose energy no longer adds up as
// EnergyMismatch, a stop on request as RunStopped; run it inside exitStatusOf (ExitStatus.h).
void runSimulation(const std::vector<std::string>& words, const RunOptions& options);

} // namespace morvath
