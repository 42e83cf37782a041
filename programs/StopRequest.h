// A stop asked of the running run (by a signal or the Python module), taken after its sweep.
#pragma once

namespace morvath {

// A request to stop the run in progress: it finishes its current sweep, writes its whole rows, a
// checkpoint and its record, and ends with RunStopped (ExitStatus.h), so that `morvath --continue`
// goes on from there to the same bytes as an uninterrupted run.

// Asks for the stop. Async-signal-safe and callable from any thread: a signal handler or a
// binding's handler of an interrupt may call it. A run that stops takes the request with it; a
// request made while no run is in progress stops the next one at its first sweep.
void requestStop() noexcept;

// Whether a stop was asked for and not yet taken.
bool stopRequested() noexcept;
// Takes the request: the next run does not see it.
void takeStopRequest() noexcept;

// SIGINT, SIGTERM, SIGUSR1 and SIGXCPU request the stop (Slurm's time limit sends SIGTERM, or
// SIGUSR1 or SIGXCPU when asked to); a second SIGINT or SIGTERM ends the process at once, by
// that signal, losing only the work since the last checkpoint. For the program, not for a
// binding: it replaces the process's handlers.
void stopOnSignals();

} // namespace morvath
