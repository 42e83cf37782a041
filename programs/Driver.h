#pragma once

#include "Arguments.h"

#include <string>

namespace morvath {

// The names a run declares: particles, cycles, MaxEnergy, equilibration, TotEnergy, RandomSeed.
args::Argument_List declareParameters();

// The usage text that every usage error carries, headed by the program's name as invoked.
std::string usageText(const std::string& programName);

// One whole run, from the command line to the result files and the closing report.
// Every refusal is thrown as velda::Exception; the caller prints it and ends with status 1.
void runSimulation(int argc, char** argv, const args::Argument_List& names,
                   const std::string& usage);

} // namespace morvath
