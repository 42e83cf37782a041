// How far a long run has come, on standard error.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

namespace morvath {

// How far a long run has come, on standard error: sweeps done, percent, sweeps a second, the
// time elapsed and the time left.
// - On a terminal, one line redrawn at most four times a second and erased when the object
//   ends, shown only when the run looks like lasting more than about two seconds (judged after
//   half a second).
// - Elsewhere (a batch job's log, a pipe), one plain line "Morvath: sweep ..." once the run has
//   lasted a minute, then each time another tenth of the run is done or ten minutes have
//   passed, whichever comes first: a log shows how far a run got, in a few dozen lines at most.
// MORVATH_PROGRESS=1 draws the terminal's line always (from the start, whatever standard error
// is), MORVATH_PROGRESS=0 shows nothing.
class ProgressLine {
public:
  using Clock = std::chrono::steady_clock;
  enum class Style { hidden, terminalWhenLong, terminal, log };

  // plannedSweeps: all sweeps of the run; trialsPerSweep sets how often the clock is read;
  // sweepsBefore: the sweeps a continued run had done before this process, which its rate and
  // time left do not count. The style follows MORVATH_PROGRESS and whether standard error is a
  // terminal.
  ProgressLine(std::int64_t plannedSweeps, std::int64_t trialsPerSweep,
               std::int64_t sweepsBefore = 0);
  // The chosen style, written to `stream`.
  ProgressLine(std::int64_t plannedSweeps, std::int64_t trialsPerSweep, Style chosen,
               std::FILE* stream, std::int64_t sweepsBefore = 0);
  ~ProgressLine();
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  // Called after every sweep: costs a few additions, and a clock read once per 2^16 trial moves
  // or so (a tenth of a millisecond of sweeping).
  void sweepDone(std::int64_t sweeps) {
    trialsSinceClock += trialsPerSweep;
    if (trialsSinceClock >= trialsBetweenClockReads)
      look(sweeps);
  }

  // What the line shows, or writes to the log, when `sweeps` are done `elapsed` after the start.
  void showAt(std::int64_t sweeps, Clock::duration elapsed);

private:
  static constexpr std::int64_t trialsBetweenClockReads = std::int64_t{1} << 16;

  void look(std::int64_t sweeps);
  bool dueOnTerminal(std::int64_t sweeps, Clock::duration elapsed);
  bool dueInLog(std::int64_t sweeps, Clock::duration elapsed) const;
  // The tenths of the run done: 0 to 10.
  std::int64_t tenthsDone(std::int64_t sweeps) const;

  Style style;
  std::FILE* const out;
  const std::int64_t planned;
  const std::int64_t trialsPerSweep;
  const std::int64_t sweepsAtStart; // done before this process: not in the rate
  std::int64_t trialsSinceClock = 0;
  bool shown = false; // something was drawn (on a terminal: a line the end must erase)
  std::int64_t tenthsLogged = 0;
  const Clock::time_point start;
  Clock::duration lastShown{};
};

// A duration as h:mm:ss, rounded to the second ("1:08:04", "27:00:00").
std::string clockTime(double seconds);

// "sweep 13672 of 1000000 (1.36%), 241 sweeps/s, 0:00:57 elapsed, 1:08:04 left": the percentage
// rounded down, with as many decimals (two, one or none) as it takes to move from the start. The
// rate counts the sweeps after `sweepsAtStart`, those of this process.
std::string progressText(std::int64_t sweeps, std::int64_t planned, double elapsedSeconds,
                         std::int64_t sweepsAtStart = 0);

} // namespace morvath
