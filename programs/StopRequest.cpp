#include "StopRequest.h"

#include <atomic>
#include <csignal>
#include <initializer_list>

namespace morvath {
namespace {

// Lock-free, so that a signal handler may touch it.
std::atomic<bool> pending{false};
std::atomic<int> signalsReceived{0};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free);

void onStopSignal(int signal) {
  const bool again = signalsReceived.fetch_add(1) > 0;
  if (again && (signal == SIGINT || signal == SIGTERM)) {
    std::signal(signal, SIG_DFL);
    std::raise(signal); // the default action: the process ends by this signal
    return;
  }
  requestStop();
}

} // namespace

void requestStop() noexcept { pending.store(true, std::memory_order_relaxed); }

bool stopRequested() noexcept { return pending.load(std::memory_order_relaxed); }

void takeStopRequest() noexcept { pending.store(false, std::memory_order_relaxed); }

void stopOnSignals() {
  struct sigaction action {};
  action.sa_handler = onStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART; // a write interrupted by the request goes on
  for (const int signal : {SIGINT, SIGTERM, SIGUSR1, SIGXCPU})
    sigaction(signal, &action, nullptr);
}

} // namespace morvath
