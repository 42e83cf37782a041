/*
 * Blocks the calling thread's signals for the object's lifetime, then restores the previous mask.
 */
#include "HeldSignals.h"

#include <pthread.h>

HeldSignals::HeldSignals() {
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &previous);
}

HeldSignals::~HeldSignals() { pthread_sigmask(SIG_SETMASK, &previous, nullptr); }
