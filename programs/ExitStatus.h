// morvath's exit statuses: the error guard around a run, and the stop a run may end with.
#pragma once

#include <functional>
#include <stdexcept>

namespace morvath {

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
