/*
 * Turns sweep counts and elapsed time into a status text and decides when it is worth writing. A
 * sweep count reaches look, which reads the clock, then showAt, which asks dueOnTerminal or
 * dueInLog before it formats with progressText. These share shown, lastShown and tenthsLogged,
 * which change only when something is written, so each wait is counted from the last output. The
 * style is settled at construction, except that terminalWhenLong may turn to hidden once.
 */
#include "ProgressLine.h"

#include "RunWords.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace morvath {
namespace {

using Seconds = std::chrono::duration<double>;

constexpr ProgressLine::Clock::duration redrawEvery = std::chrono::milliseconds(250);
// A run is judged after this long: before, its rate says little.
constexpr ProgressLine::Clock::duration judgedAfter = std::chrono::milliseconds(500);
constexpr double longRunSeconds = 2.0;
// A log hears of a run once it has lasted this long, and at least this often after.
constexpr ProgressLine::Clock::duration firstLogLine = std::chrono::minutes(1);
constexpr ProgressLine::Clock::duration logAtLeastEvery = std::chrono::minutes(10);

// "\r" to the line's start, ESC [ K to erase it: understood by every terminal in use.
constexpr const char* eraseLine = "\r\033[K";

// Only the exact values "1" and "0" count; with anything else, such as "yes", the terminal test
// decides as if the variable were unset.
ProgressLine::Style chosenStyle() {
  const char* const forced = std::getenv("MORVATH_PROGRESS");
  if (forced != nullptr && std::strcmp(forced, "1") == 0)
    return ProgressLine::Style::terminal;
  if (forced != nullptr && std::strcmp(forced, "0") == 0)
    return ProgressLine::Style::hidden;
  return ::isatty(STDERR_FILENO) != 0 ? ProgressLine::Style::terminalWhenLong
                                      : ProgressLine::Style::log;
}

// The percentage rounded down to `decimals` places.
std::string percentText(double percent, int decimals) {
  // Rounding down keeps "100%" for a finished run: 999999 sweeps of 1000000 are 99.9999 percent
  // and show as 99%.
  const double scale = std::pow(10.0, decimals);
  char text[32];
  std::snprintf(text, sizeof text, "%.*f", decimals, std::floor(percent * scale) / scale);
  return text;
}

std::string rateText(double rate) {
  char text[32];
  std::snprintf(text, sizeof text, rate < 100 ? "%.3g" : "%.0f", rate);
  return text;
}

} // namespace

std::string clockTime(double seconds) {
  // Rounded before it is split, so 59.6 seconds gives 0:01:00 and not 0:00:60. Negative durations
  // count as zero, and hours run on past 24.
  const auto whole = static_cast<long long>(std::llround(std::max(seconds, 0.0)));
  char text[32];
  std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60, whole % 60);
  return text;
}

std::string progressText(std::int64_t sweeps, std::int64_t planned, double elapsedSeconds,
                         std::int64_t sweepsAtStart) {
  const double percent = 100.0 * static_cast<double>(sweeps) / static_cast<double>(planned);
  const int decimals = percent < 1 ? 2 : percent < 10 ? 1 : 0;
  const double rate =
      elapsedSeconds > 0 ? static_cast<double>(sweeps - sweepsAtStart) / elapsedSeconds : 0.0;
  std::string text = "sweep " + std::to_string(sweeps) + " of " + std::to_string(planned) + " (" +
                     percentText(percent, decimals) + "%), " + rateText(rate) + " sweeps/s, " +
                     clockTime(elapsedSeconds) + " elapsed";
  // Without a measured rate there is nothing to divide by, so the time left is omitted.
  if (rate > 0)
    text += ", " + clockTime(static_cast<double>(planned - sweeps) / rate) + " left";
  return text;
}

ProgressLine::ProgressLine(std::int64_t plannedSweeps, std::int64_t trials,
                           std::int64_t sweepsBefore)
    : ProgressLine(plannedSweeps, trials, chosenStyle(), stderr, sweepsBefore) {}

ProgressLine::ProgressLine(std::int64_t plannedSweeps, std::int64_t trials, Style chosen,
                           std::FILE* stream, std::int64_t sweepsBefore)
    : style(chosen), out(stream), planned(plannedSweeps), trialsPerSweep(trials),
      sweepsAtStart(sweepsBefore), start(Clock::now()) {}

ProgressLine::~ProgressLine() {
  if (shown && style != Style::log) {
    std::fputs(eraseLine, out);
    std::fflush(out);
  }
}

// The count restarts from zero, dropping any surplus: at 1000 trials a sweep, the clock is read
// every 66 sweeps.
void ProgressLine::look(std::int64_t sweeps) {
  trialsSinceClock = 0;
  if (style != Style::hidden)
    showAt(sweeps, Clock::now() - start);
}

std::int64_t ProgressLine::tenthsDone(std::int64_t sweeps) const {
  return planned > 0 ? 10 * sweeps / planned : 0;
}

// Not const, since the one judgement of a short run is kept in style. It divides by the sweeps
// done in this process, which showAt has made sure are above zero.
bool ProgressLine::dueOnTerminal(std::int64_t sweeps, Clock::duration elapsed) {
  if (!shown && style == Style::terminalWhenLong) {
    if (elapsed < judgedAfter)
      return false;
    // The time for all of this process's sweeps at the pace so far: 400 of 1000 sweeps in 0.5 s
    // give 1.25 s, which stays hidden; 200 give 2.5 s, which is drawn.
    const double expected = Seconds(elapsed).count() *
                            static_cast<double>(planned - sweepsAtStart) /
                            static_cast<double>(sweeps - sweepsAtStart);
    if (expected < longRunSeconds) {
      style = Style::hidden; // a short run stays silent to its end
      return false;
    }
  }
  return !shown || elapsed - lastShown >= redrawEvery;
}

bool ProgressLine::dueInLog(std::int64_t sweeps, Clock::duration elapsed) const {
  if (elapsed < firstLogLine)
    return false;
  // The first line needs no new tenth, so a continued run reports after its first minute wherever
  // it resumed.
  return !shown || tenthsDone(sweeps) > tenthsLogged || elapsed - lastShown >= logAtLeastEvery;
}

void ProgressLine::showAt(std::int64_t sweeps, Clock::duration elapsed) {
  if (style == Style::hidden || sweeps <= sweepsAtStart)
    return;
  const bool log = style == Style::log;
  if (log ? !dueInLog(sweeps, elapsed) : !dueOnTerminal(sweeps, elapsed))
    return;
  const std::string text = progressText(sweeps, planned, Seconds(elapsed).count(), sweepsAtStart);
  if (log)
    std::fprintf(out, "%s: %s\n", simulatorName, text.c_str());
  else
    std::fprintf(out, "%s%s", eraseLine, text.c_str());
  // The terminal's line has no line end, so without the flush a buffered stream could hold it
  // back.
  std::fflush(out);
  shown = true;
  lastShown = elapsed;
  tenthsLogged = tenthsDone(sweeps);
}

} // namespace morvath
