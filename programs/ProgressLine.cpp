#include "ProgressLine.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace morvath {
namespace {

using Clock = std::chrono::steady_clock;
using Seconds = std::chrono::duration<double>;

constexpr Clock::duration redrawEvery = std::chrono::milliseconds(250);
// A run is judged after this long: before, its rate says little.
constexpr Clock::duration judgedAfter = std::chrono::milliseconds(500);
constexpr double longRunSeconds = 2.0;

// "\r" to the line's start, ESC [ K to erase it: understood by every terminal in use.
constexpr const char* eraseLine = "\r\033[K";

} // namespace

ProgressLine::ProgressLine(std::int64_t plannedSweeps, std::int64_t trials)
    : planned(plannedSweeps), trialsPerSweep(trials), start(Clock::now()), lastDrawn(start) {
  const char* const forced = std::getenv("MORVATH_PROGRESS");
  if (forced != nullptr && std::strcmp(forced, "1") == 0)
    mode = Mode::always;
  else if (forced != nullptr && std::strcmp(forced, "0") == 0)
    mode = Mode::hidden;
  else
    mode = ::isatty(STDERR_FILENO) != 0 ? Mode::whenLong : Mode::hidden;
}

ProgressLine::~ProgressLine() {
  if (shown) {
    std::fputs(eraseLine, stderr);
    std::fflush(stderr);
  }
}

void ProgressLine::look(std::int64_t sweeps) {
  trialsSinceClock = 0;
  if (mode == Mode::hidden)
    return;
  const Clock::time_point now = Clock::now();
  const Clock::duration elapsed = now - start;
  if (!shown && mode == Mode::whenLong) {
    if (elapsed < judgedAfter)
      return;
    const double expected =
        Seconds(elapsed).count() * static_cast<double>(planned) / static_cast<double>(sweeps);
    if (expected < longRunSeconds) {
      mode = Mode::hidden; // a short run stays silent to its end
      return;
    }
  }
  if (shown && now - lastDrawn < redrawEvery)
    return;
  lastDrawn = now;
  draw(sweeps, elapsed);
}

void ProgressLine::draw(std::int64_t sweeps, Clock::duration elapsed) {
  const double seconds = Seconds(elapsed).count();
  const double rate = seconds > 0 ? static_cast<double>(sweeps) / seconds : 0.0;
  const double left = rate > 0 ? static_cast<double>(planned - sweeps) / rate : 0.0;
  std::fprintf(stderr, "%ssweep %lld of %lld (%.0f%%), %.0f sweeps/s, %.0f s left", eraseLine,
               static_cast<long long>(sweeps), static_cast<long long>(planned),
               100.0 * static_cast<double>(sweeps) / static_cast<double>(planned), rate, left);
  std::fflush(stderr);
  shown = true;
}

} // namespace morvath
