// Signals held back from a thread while it starts the trials' worker.
#pragma once

#include <signal.h>

namespace morvath {

// Holds back every signal that can be blocked from the calling thread while it lives; one sent
// meanwhile is delivered when it ends. A thread started meanwhile keeps them blocked for good,
// so that signals meant for the process reach the thread that can hold them back.
class HeldSignals {
public:
  HeldSignals();
  ~HeldSignals();
  HeldSignals(const HeldSignals&) = delete;
  HeldSignals& operator=(const HeldSignals&) = delete;

private:
  sigset_t previous;
};

} // namespace morvath
