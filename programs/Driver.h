// morvath's run from words to files, its refusals and its exit statuses.
#pragma once

#include "CommandLine.h"
#include "MorvathSys.h"
#include "RunWords.h"

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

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

// The gas of the run in its ground state; a gas too large for memory is refused.
MorvathSys buildGroundState(RunParameters& run);

// One whole run, from the parameters' words ("@particles", "100", ...; no program name) to the
// result files in options.folder and the closing report on standard output. Callable more than
// once in a process: it changes no working directory, never exits, and keeps nothing between
// runs. Every refusal is thrown as velda::Exception, a gas whose energy no longer adds up as
// EnergyMismatch; run it inside exitStatusOf.
void runSimulation(const std::vector<std::string>& words, const RunOptions& options);

// The exit status of a run that stopped on request (a signal, requestStop): its state is
// checkpointed and `morvath --continue` goes on with it. EX_TEMPFAIL of sysexits.h: "try again".
inline constexpr int stoppedStatus = 75;

// Thrown by runSimulation when the run stopped on request (StopRequest.h) after checkpointing;
// what() is the one line that names the command continuing it.
class RunStopped : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// The program's error guard: runs `program` and gives the process's exit status, 0 when it
// returns. A refusal (velda::Exception) or the gas's energy-consistency stop (EnergyMismatch)
// is written with a line end on standard error and gives 1; a stop (RunStopped) its line and
// stoppedStatus. Other exceptions pass on and end the process abnormally.
int exitStatusOf(const std::function<void()>& program);

} // namespace morvath
