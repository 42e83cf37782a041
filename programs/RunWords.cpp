/*
 * Turns a run's "@name value" words into checked RunParameters for the simulator and the analysis,
 * and builds the usage and help texts of both. Two tables drive it: one holds the texts of each
 * name, the other ties each required whole number to its field, so that reading a value and
 * comparing it with a record walk the same rows. A new run takes its values from the words and
 * then has their ranges checked; a continued run starts from its record and lets the words only
 * confirm it or raise the block count. The analysis prefers the record and falls back to the
 * words. Refusals are thrown at the first fault met, and nothing is kept between calls.
 */
#include "RunWords.h"

#include "EnergyBounds.h"
#include "Exception.h"

#include <array>
#include <cstdint>
#include <iostream>

namespace morvath {
namespace {

// A parameter: its line in each program's usage text, and what --help says of it. The usage
// lines keep the words and spacing the programs have always printed: scripts may match them;
// --help says what the parameter is in the README's words.
struct ParameterHelp {
  // Held without the leading "@", which parameterHelp and the refusals put in front; the usage
  // lines below carry their own.
  const char* name;
  // Complete with its "@" and, for an optional parameter, its brackets: usageText adds only the
  // tab and the line end.
  const char* simulatorLine;
  const char* analysisLine; // nullptr: the simulator's line
  const char* placeholder;
  const char* meaning;
  const char* unitAndDefault;
};

// The order of the rows is the order of the usage texts, of --help and of the declared names. The
// size must match the rows: a row too many does not compile, while a size too large leaves rows of
// null pointers that the text builders would read.
const std::array<ParameterHelp, 7> parameters{{
    {parameterName::particles, "@particles   <number of particles>", nullptr, "N",
     "number of particles N (at least 1)", "unit: particles; default: none, required"},
    {parameterName::cycles, "@cycles   <number of cycles>", nullptr, "BLOCKS",
     "number of blocks of 1000 sweeps (at least 1)", "unit: blocks; default: none, required"},
    {parameterName::maxEnergy, "@MaxEnergy   <Maximum energy per dimension>", nullptr, "M",
     "histogram edge M: states whose quantum numbers are all below M are recorded",
     "unit: a quantum number; default: none, required"},
    {parameterName::equilibration, "@equilibration   <equilibration steps>", nullptr, "BLOCK",
     "blocks 0 up to this number are not sampled into the histogram",
     "unit: a block; default: none, required"},
    {parameterName::totEnergy, "@TotEnergy <Total energy of the system + demon>", nullptr, "E",
     "total energy of gas plus demon; must exceed the ground state 3N",
     "unit: that of nx² + ny² + nz² (whole numbers); default: none, required"},
    {parameterName::seed,
     "[@RandomSeed   <seed for random number generator, set it to get always the same numerical "
     "result>]",
     "[@RandomSeed   <checked against the run's record>]", "SEED",
     "optional seed (0 or more); without it one is drawn from the system and named on standard "
     "error",
     "sweep k takes seed SEED + k - 1; default: one drawn from the system"},
    {parameterName::generator,
     "[@generator   <philox, or a GSL generator type instead of GSL_RNG_TYPE's>]",
     "[@generator   <checked against the run's record>]", "NAME",
     "optional: philox, or an accepted GSL type (instead of GSL_RNG_TYPE)",
     "default: GSL_RNG_TYPE, else mt19937 (morvath --list-generators names the accepted ones)"},
}};

// The usage text with each parameter's line from the given column.
std::string usageText(const std::string& programName, const char* ParameterHelp::*line) {
  std::string text = "# " + programName + "\n";
  for (const ParameterHelp& parameter : parameters) {
    // The member pointer picks the program's column. @cycles has no analysis line, so both
    // programs show the simulator's; @RandomSeed has one, so the analysis shows that instead.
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
  // A pointer to the field rather than a value: requiredValues writes through it into a new run,
  // and requireAgreementOfTheGas reads the same field from a record.
  int RunParameters::*value;
  // Only the simulator's refusal uses this; the analysis builds its own from the name.
  const char* missingInSimulation;
};

// This order decides which missing parameter is reported. It differs from the usage table:
// @equilibration comes before @MaxEnergy here, so with both missing the refusal names
// @equilibration.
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
  // Only the five required fields are filled here; seed and generator are left to the caller.
  RunParameters run;
  for (const RequiredParameter& parameter : requiredParameters) {
    // A name given without a value (count 0) is refused just like one never given (count -1).
    if (!hasValue(words, parameter.name))
      throw missing(parameter);
    run.*parameter.value = words.getValue<int>(parameter.name, true, 0);
  }
  return run;
}

// Gives -1 for a run without a seed. Because a negative seed in the words is refused, -1 can only
// mean that none was given. A bare @RandomSeed without a value counts as none, too.
long seedValue(const args::Arguments& words) {
  if (!hasValue(words, parameterName::seed)) {
    warnOfMissingSeed();
    return -1;
  }
  const long seed = words.getValue<long>(parameterName::seed, true, 0);
  if (seed < 0)
    throw simulationRefusal("seed number lower than 0 (@RandomSeed)");
  return seed;
}

// Empty when the word is absent: GSL_RNG_TYPE decides.
std::string generatorValue(const args::Arguments& words) {
  // The raw count is needed instead of hasValue, because the two empty cases part here: -1 leaves
  // the choice open, while 0, a bare @generator, is refused.
  const int values = words.count(parameterName::generator);
  if (values < 0)
    return "";
  if (values == 0)
    throw simulationRefusal("no generator named (@generator)");
  return words.getValue<std::string>(parameterName::generator, true, "");
}

// What the refusal of a total energy at or below the ground state adds behind its text: the
// ground state's energy, 3N, and the least total energy that runs.
std::string groundStateReason(int particles) {
  // Kept in 64 bits because 3N can pass the range of a 32-bit int: 1,000,000,000 particles give
  // 3,000,000,000. For 100 particles the text says 3N = 300 and asks for at least 301.
  const std::int64_t groundState = groundStateEnergy(particles);
  return "(the ground state of " + std::to_string(particles) +
         (particles == 1 ? " particle" : " particles") +
         " holds 3N = " + std::to_string(groundState) + ": @TotEnergy must be at least " +
         std::to_string(groundState + 1) + ")";
}

// Throws the message that fits the one fault firstFault returns. The switch has no default, so a
// value added to RunFault without a case here would fall out of the switch and the run would be
// accepted.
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
    throw simulationRefusal("Total Energy lower or equal to system's energy " +
                            groundStateReason(run.particles));
  }
}

// Lets requireAgreement print names and numbers alike: std::to_string takes no string, and for a
// std::string this plain overload wins over the template below.
std::string shown(const std::string& value) { return value; }
template <class T> std::string shown(T value) { return std::to_string(value); }

// A word also given must say what the record says: the analysis of a run under other parameters
// would be confidently wrong.
template <class T>
void requireAgreement(const args::Arguments& words, const char* name, const T& recorded,
                      const std::string& recordFile, const std::string& program) {
  if (!hasValue(words, name))
    return;
  // T is deduced from the recorded value, so the word is converted to the record's own type before
  // the two are compared.
  const T given = words.getValue<T>(name, true, T{});
  // With 100 particles on record, "@particles 200" is refused as "@particles 200 disagrees with
  // 100 in" the record file, while "@particles 100" passes.
  if (given != recorded)
    throw velda::Exception(program, "@" + std::string(name) + " " + shown(given) +
                                        " disagrees with " + shown(recorded) + " in " + recordFile);
}

// All but @cycles.
void requireAgreementOfTheGas(const args::Arguments& words, const RunRecord& record,
                              const std::string& recordFile, const std::string& program) {
  // The row of @cycles is recognised by its member pointer. It is left out because a continued run
  // may raise it; recordedParameters compares it separately.
  for (const RequiredParameter& parameter : requiredParameters)
    if (parameter.value != &RunParameters::cycles)
      requireAgreement(words, parameter.name, record.run.*parameter.value, recordFile, program);
  requireAgreement(words, parameterName::seed, record.run.seed, recordFile, program);
  requireAgreement(words, parameterName::generator, record.generator, recordFile, program);
}

// The words can only confirm the record, never change it: what comes back is the record's run as
// it stands. @cycles must match exactly here, unlike in continuedParameters.
RunParameters recordedParameters(const args::Arguments& words, const RunRecord& record,
                                 const std::string& recordFile, const std::string& program) {
  requireAgreement(words, parameterName::cycles, record.run.cycles, recordFile, program);
  requireAgreementOfTheGas(words, record, recordFile, program);
  return record.run;
}

// The analysis without a record reads just the five required words; @RandomSeed and @generator are
// not looked at on this path.
RunParameters wordParameters(const args::Arguments& words, const std::string& program) {
  return requiredValues(words, [&program](const RequiredParameter& parameter) {
    return velda::Exception(program, "no value for @" + std::string(parameter.name) +
                                         " (give the run's parameters, e.g. @f file)");
  });
}

// A run with too little energy for the demon still has files to read; the analysis says so.
bool analysable(const RunParameters& run) {
  // firstFault returns a single fault, so letting nothingForDemon through is right only while the
  // other faults are reported ahead of it; otherwise it would hide a particle number of 0.
  const RunFault fault = firstFault(run);
  return fault == RunFault::none || fault == RunFault::nothingForDemon;
}

} // namespace

// Builds the exception without throwing it: the callers write the throw, which lets requiredValues
// receive it from a lambda.
velda::Exception simulationRefusal(const std::string& message) {
  return velda::Exception(simulatorName, message);
}

// Taken from the usage table, so a parameter added there is declared as well. To be read and
// compared, a required one also needs its row in requiredParameters.
args::Argument_List declareRunParameters() {
  args::Argument_List names;
  for (const ParameterHelp& parameter : parameters)
    names << parameter.name;
  return names;
}

// @f, the environment variable and the dash options have no row in the parameter table, so their
// lines are written out here and must be kept in step by hand.
std::string simulatorUsage(const std::string& programName) {
  return usageText(programName, &ParameterHelp::simulatorLine) +
         "\t[@f FILE   <argument file: its words, which the command line's override>]\n"
         "\t[environment GSL_RNG_TYPE   <generator, default mt19937; "
         "morvath --list-generators names the accepted ones>]\n"
         "\t[-o FOLDER | --output FOLDER   <the run's folder, made when missing; default the "
         "current one>]\n"
         "\t[--continue [FOLDER]   <go on with the run in FOLDER (default the current one) from "
         "its last checkpoint; with @cycles N, extend it to N blocks>]\n"
         "\t[--checkpoint-interval SECONDS   <the least time between two checkpoints, default "
         "60>]\n"
         "\t[--help | --version | --list-generators]\n";
}

std::string analysisUsage(const std::string& programName) {
  return usageText(programName, &ParameterHelp::analysisLine);
}

// Each parameter takes three lines: the name with its placeholder, then its meaning and its unit
// with the default, both indented by six spaces.
std::string parameterHelp() {
  std::string text;
  for (const ParameterHelp& parameter : parameters)
    text += std::string("  @") + parameter.name + " " + parameter.placeholder + "\n      " +
            parameter.meaning + "\n      " + parameter.unitAndDefault + "\n";
  return text;
}

// The parameters come from the table, but the rest is fixed text that must follow any change in
// the program. In the example, 100 particles make a sweep of 300 trial moves, and 20 blocks make
// 20,000 sweeps, each a row in et.dat.
std::string simulatorHelp() {
  return "morvath: Monte Carlo simulation of an ideal quantum gas at fixed total energy.\n"
         "N distinguishable particles sit in a cubic box, each in a state of quantum numbers\n"
         "(nx, ny, nz) >= 1 with energy nx² + ny² + nz² (energies are whole numbers of this "
         "unit);\n"
         "they trade energy with a demon that always keeps at least one unit (M. Creutz,\n"
         "Phys. Rev. Lett. 50, 1411 (1983)). A sweep is 3N trial moves, a block 1000 sweeps. The\n"
         "run records particle 0's trajectory and the histogram of its states after\n"
         "equilibration; morvath-analyse compares both with the exact theory.\n"
         "\n"
         "Usage: morvath @name value ... [@f FILE]\n"
         "       morvath --help | --version | --list-generators\n"
         "\n"
         "Parameters, written @name value on the command line or in an argument file read with\n"
         "@f FILE (# starts a comment there; words on the command line override the file):\n" +
         parameterHelp() +
         "\n"
         "Output, in the current folder (each file whole and from this run, or absent):\n"
         "  et.dat                   one row per sweep: sweep, energy of particle 0, nx, ny, nz\n"
         "  energy_distribution.dat  one row per state of particle 0 after equilibration:\n"
         "                           its energy and the number of sweeps it was seen in\n"
         "  demon_distribution.dat   per sampled block: the demon's energies and their counts\n"
         "  gas_distribution.dat     per sampled block: the single-particle energies of the gas\n"
         "  run.json                 the run's record: parameters, seed, generator, version\n"
         "  standard output          the report; an error is one line on standard error and\n"
         "                           exit status 1\n"
         "\n"
         "Example, the default run (params/default.args):\n"
         "  morvath @particles 100 @cycles 20 @MaxEnergy 20 @equilibration 2 @TotEnergy 2000 "
         "@RandomSeed 2026\n"
         "  morvath-analyse .\n"
         "\n"
         "Documentation: README.md (installed as share/doc/morvath/README.md), and in the\n"
         "source docs/run-record.md for the command line and run.json.\n";
}

RunParameters simulationParameters(const args::Arguments& words) {
  RunParameters run = requiredValues(words, [](const RequiredParameter& parameter) {
    return simulationRefusal(parameter.missingInSimulation);
  });
  // Read before the ranges are checked, so a run without a seed prints its warning even when it is
  // then refused, for instance for @particles 0.
  run.seed = seedValue(words);
  run.generator = generatorValue(words);
  // Comes last, once every value is converted: a bare @generator is therefore reported ahead of a
  // particle number below 1.
  refuseUnrunnable(run);
  return run;
}

RunParameters continuedParameters(const args::Arguments& words, const RunRecord& record,
                                  const std::string& recordFile) {
  // Done before @cycles is looked at, so a word that disagrees with the record is reported ahead
  // of a block count that is too small.
  requireAgreementOfTheGas(words, record, recordFile, simulatorName);
  RunParameters run = record.run;
  // The record holds the generator's name beside its run, so it is copied in; the other values
  // came with record.run.
  run.generator = record.generator;
  if (!hasValue(words, parameterName::cycles))
    return run;
  const int cycles = words.getValue<int>(parameterName::cycles, true, 0);
  // The number is the new total, not an addition. With 20 blocks on record, 30 goes on for 10
  // more, 20 leaves the length as it was, and 10 is refused.
  if (cycles < record.run.cycles)
    throw simulationRefusal("@cycles " + std::to_string(cycles) + " is below the " +
                            std::to_string(record.run.cycles) + " blocks in " + recordFile +
                            ": a run is continued or extended, never shortened");
  run.cycles = cycles;
  return run;
}

void warnOfMissingSeed() { std::cout << "\n\tWarning: random seed number." << std::endl; }

RunParameters analysisParameters(const args::Arguments& words,
                                 const std::optional<RunRecord>& record,
                                 const std::string& recordFile, const std::string& program) {
  RunParameters run = record ? recordedParameters(words, *record, recordFile, program)
                             : wordParameters(words, program);
  // Applied to both sources, so a record with unusable numbers is refused just as words are.
  if (!analysable(run))
    throw velda::Exception(program,
                           "@particles and @cycles must be at least 1, @MaxEnergy at least 0");
  return run;
}

} // namespace morvath
