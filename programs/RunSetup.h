// What morvath's run needs before its first sweep: its parameters read and checked with its
// generator, the generator's name and type, and its gas in the ground state.
#pragma once

#include "MorvathSys.h"
#include "RunWords.h"
#include "TrialStreamSlot.h"

#include <string>

namespace morvath {

// The parameters of a run, read and checked as simulationParameters does (RunWords.h), and
// their generator, or else GSL_RNG_TYPE's, one that the gas offers and that per-sweep seeding
// leaves correct: every refusal is thrown as velda::Exception. Writes the warning for a missing
// seed on standard output.
RunParameters readRunParameters(const args::Arguments& arguments);

// Refuses (velda::Exception) a @generator that names neither philox nor a GSL type that
// per-sweep seeding leaves correct, naming the accepted ones.
void requireAcceptedGenerator(const std::string& name);

// Refuses (velda::Exception) a gas that needs more memory than the machine has.
void refuseBeyondTheMachine(const RunParameters& run);

// The name of the generator a run with these (checked) parameters draws from: "philox", or the
// GSL type that @generator or else GSL_RNG_TYPE names, mt19937 when neither does.
std::string generatorName(const RunParameters& run);

// The generator the gas of a run with these (checked) parameters is handed; Philox is keyed by
// the run's seed.
GeneratorType chosenGenerator(const RunParameters& run);

// The gas of the run in its ground state; a gas too large for memory is refused.
MorvathSys buildGroundState(RunParameters& run);

// The report on standard output before the first sweep: the gas's total energy and particles.
void printOpeningReport(const MorvathSys& gas);

} // namespace morvath
