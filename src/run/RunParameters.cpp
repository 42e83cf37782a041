#include "RunParameters.h"

#include <array>

namespace morvath {
namespace {

// A parameter and its line in each program's usage text. The lines keep the spacing the programs
// have always printed: scripts may match them.
struct ParameterHelp {
  const char* name;
  const char* simulatorLine;
  const char* analysisLine; // nullptr: the simulator's line
};

const std::array<ParameterHelp, 7> parameters{{
    {parameterName::particles, "@particles   <number of particles>", nullptr},
    {parameterName::cycles, "@cycles   <number of cycles>", nullptr},
    {parameterName::maxEnergy, "@MaxEnergy   <Maximum energy per dimension>", nullptr},
    {parameterName::equilibration, "@equilibration   <equilibration steps>", nullptr},
    {parameterName::totEnergy, "@TotEnergy <Total energy of the system + demon>", nullptr},
    {parameterName::seed,
     "[@RandomSeed   <seed for random number generator, set it to get always the same numerical "
     "result>]",
     "[@RandomSeed   <checked against the run's record>]"},
    {parameterName::generator,
     "[@generator   <philox, or a GSL generator type instead of GSL_RNG_TYPE's>]",
     "[@generator   <checked against the run's record>]"},
}};

// The usage text with each parameter's line from the given column.
std::string usageText(const std::string& programName, const char* ParameterHelp::*line) {
  std::string text = "# " + programName + "\n";
  for (const ParameterHelp& parameter : parameters) {
    const char* const shown =
        parameter.*line != nullptr ? parameter.*line : parameter.simulatorLine;
    text += std::string("\t") + shown + "\n";
  }
  return text;
}

} // namespace

args::Argument_List declareRunParameters() {
  args::Argument_List names;
  for (const ParameterHelp& parameter : parameters)
    names << parameter.name;
  return names;
}

std::string simulatorUsage(const std::string& programName) {
  return usageText(programName, &ParameterHelp::simulatorLine) +
         "\t[@f FILE   <argument file: its words, which the command line's override>]\n"
         "\t[environment GSL_RNG_TYPE   <generator, default mt19937; "
         "morvath --list-generators names the accepted ones>]\n"
         "\t[--help | --version | --list-generators]\n";
}

std::string analysisUsage(const std::string& programName) {
  return usageText(programName, &ParameterHelp::analysisLine);
}

} // namespace morvath
