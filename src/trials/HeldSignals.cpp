/*
 * Saves the calling thread's mask and later restores it, so signals already blocked stay blocked.
 */
#include "HeldSignals.h"

#include <pthread.h>

namespace morvath {

HeldSignals::HeldSignals() {
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &previous);
}

HeldSignals::~HeldSignals() { pthread_sigmask(SIG_SETMASK, &previous, nullptr); }

} // namespace morvath
