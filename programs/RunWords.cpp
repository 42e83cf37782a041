#include "RunWords.h"

#include "Exception.h"

#include <array>
#include <iostream>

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

// The whole numbers every run needs, in the order both programs read them, with the simulator's
// message for one that is missing.
struct RequiredParameter {
  const char* name;
  int RunParameters::*value;
  const char* missingInSimulation;
};

const std::array<RequiredParameter, 5> requiredParameters{{
    {parameterName::particles, &RunParameters::particles, "no particles specified (@particles)"},
    {parameterName::cycles, &RunParameters::cycles, "no cycles specified (@cycles)"},
    {parameterName::equilibration, &RunParameters::equilibration,
     "no equlibration steps specified (@equilibration)"},
    {parameterName::maxEnergy, &RunParameters::maxEnergy, "no Max Energy specified (@MaxEnergy)"},
    {parameterName::totEnergy, &RunParameters::totEnergy, "no Total Energy specified (@TotEnergy)"},
}};

// A word with a value: count gives -1 for a name never given, 0 for one given without a value.
bool hasValue(const args::Arguments& words, const char* name) { return words.count(name) >= 1; }

// The required values, each converted before the next name is looked at; `missing` makes the
// refusal of an absent one.
template <class Refusal>
RunParameters requiredValues(const args::Arguments& words, const Refusal& missing) {
  RunParameters run;
  for (const RequiredParameter& parameter : requiredParameters) {
    if (!hasValue(words, parameter.name))
      throw missing(parameter);
    run.*parameter.value = words.getValue<int>(parameter.name, true, 0);
  }
  return run;
}

velda::Exception simulationRefusal(const std::string& message) {
  return velda::Exception(simulatorName, message);
}

long seedValue(const args::Arguments& words) {
  if (!hasValue(words, parameterName::seed)) {
    std::cout << "\n\tWarning: random seed number." << std::endl;
    return -1;
  }
  const long seed = words.getValue<long>(parameterName::seed, true, 0);
  if (seed < 0)
    throw simulationRefusal("seed number lower than 0 (@RandomSeed)");
  return seed;
}

// Empty when the word is absent: GSL_RNG_TYPE decides.
std::string generatorValue(const args::Arguments& words) {
  const int values = words.count(parameterName::generator);
  if (values < 0)
    return "";
  if (values == 0)
    throw simulationRefusal("no generator named (@generator)");
  return words.getValue<std::string>(parameterName::generator, true, "");
}

void refuseUnrunnable(const RunParameters& run) {
  switch (firstFault(run)) {
  case RunFault::none:
    return;
  case RunFault::noParticle:
    throw simulationRefusal("particle number lower than 1 (@particles)");
  case RunFault::noBlock:
    throw simulationRefusal("cycle number lower than 1 (@cycles)");
  case RunFault::negativeEdge:
    throw simulationRefusal("Max Energy lower than 0 (@MaxEnergy)");
  case RunFault::nothingForDemon:
    throw simulationRefusal("Total Energy lower or equal to system's energy ");
  }
}

std::string shown(const std::string& value) { return value; }
template <class T> std::string shown(T value) { return std::to_string(value); }

// A word also given must say what the record says: the analysis of a run under other parameters
// would be confidently wrong.
template <class T>
void requireAgreement(const args::Arguments& words, const char* name, const T& recorded,
                      const std::string& recordFile, const std::string& program) {
  if (!hasValue(words, name))
    return;
  const T given = words.getValue<T>(name, true, T{});
  if (given != recorded)
    throw velda::Exception(program, "@" + std::string(name) + " " + shown(given) +
                                        " disagrees with " + shown(recorded) + " in " + recordFile);
}

RunParameters recordedParameters(const args::Arguments& words, const RunRecord& record,
                                 const std::string& recordFile, const std::string& program) {
  for (const RequiredParameter& parameter : requiredParameters)
    requireAgreement(words, parameter.name, record.run.*parameter.value, recordFile, program);
  requireAgreement(words, parameterName::seed, record.run.seed, recordFile, program);
  requireAgreement(words, parameterName::generator, record.generator, recordFile, program);
  return record.run;
}

RunParameters wordParameters(const args::Arguments& words, const std::string& program) {
  return requiredValues(words, [&program](const RequiredParameter& parameter) {
    return velda::Exception(program, "no value for @" + std::string(parameter.name) +
                                         " (give the run's parameters, e.g. @f file)");
  });
}

// A run with too little energy for the demon still has files to read; the analysis says so.
bool analysable(const RunParameters& run) {
  const RunFault fault = firstFault(run);
  return fault == RunFault::none || fault == RunFault::nothingForDemon;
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

RunParameters simulationParameters(const args::Arguments& words) {
  RunParameters run = requiredValues(words, [](const RequiredParameter& parameter) {
    return simulationRefusal(parameter.missingInSimulation);
  });
  run.seed = seedValue(words);
  run.generator = generatorValue(words);
  refuseUnrunnable(run);
  return run;
}

RunParameters analysisParameters(const args::Arguments& words,
                                 const std::optional<RunRecord>& record,
                                 const std::string& recordFile, const std::string& program) {
  RunParameters run = record ? recordedParameters(words, *record, recordFile, program)
                             : wordParameters(words, program);
  if (!analysable(run))
    throw velda::Exception(program,
                           "@particles and @cycles must be at least 1, @MaxEnergy at least 0");
  return run;
}

} // namespace morvath
