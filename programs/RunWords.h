// A run's parameters read from their words and checked, with the usage texts of both programs.
#pragma once

#include "Arguments.h"
#include "Exception.h"
#include "RunParameters.h"
#include "RunRecord.h"

#include <optional>
#include <string>

namespace morvath {

// A run's parameters as both programs take them: the words "@name value" of the argument library
// (src/args) turned into RunParameters, checked, with each program's messages. The one reader
// of the parameters; neither program reads a parameter's word anywhere else.

// The source of the simulator's refusals (velda::Exception).
inline constexpr const char* simulatorName = "Morvath";
// A refusal of the simulator: velda::Exception from simulatorName.
velda::Exception simulationRefusal(const std::string& message);

// The run's names, in the order of the usage texts.
args::Argument_List declareRunParameters();

// morvath's usage text, which every usage error carries, headed by the program's name.
std::string simulatorUsage(const std::string& programName);
// What --help prints: what the program does, each parameter with its meaning, unit and default
// (parameterHelp, which morvath-analyse's help shares), the output files, an example and where
// the documentation is.
std::string simulatorHelp();
std::string parameterHelp();
// The head of morvath-analyse's usage text: the program's name and the run's parameters.
std::string analysisUsage(const std::string& programName);

// morvath's parameters: the five required ones in their fixed order, the seed and @generator,
// each value converted before the next name is looked at, so that the first faulty parameter in
// this order is the one reported; then the parameters of a gas that cannot be run (RunFault).
// A missing seed is written as a warning on standard output and left negative. Refusals are
// thrown as velda::Exception from simulatorName; whether the gas offers the generator is left
// to the driver.
RunParameters simulationParameters(const args::Arguments& words);

// The parameters of a run continued from its record: words given must agree with it (recordFile
// names the record in the refusal), except @cycles, which may be larger than the record's
// (the run then goes on to that many blocks), never smaller. Refusals are thrown as
// velda::Exception from simulatorName.
RunParameters continuedParameters(const args::Arguments& words, const RunRecord& record,
                                  const std::string& recordFile);

// The line on standard output of a run without @RandomSeed, before its opening report.
void warnOfMissingSeed();

// morvath-analyse's parameters: those of the run's record when there is one, every word also
// given required to agree with it (recordFile names the record in the refusal); without a
// record, the five required words. Parameters whose files no analysis can read (no particle, no
// block, a negative edge) are refused. Refusals are thrown as velda::Exception from `program`.
RunParameters analysisParameters(const args::Arguments& words,
                                 const std::optional<RunRecord>& record,
                                 const std::string& recordFile, const std::string& program);

} // namespace morvath
