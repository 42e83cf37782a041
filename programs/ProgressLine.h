#pragma once

#include <chrono>
#include <cstdint>

namespace morvath {

// One line on standard error that shows how far a long run has come: sweeps done, percent,
// sweeps a second and the time left, redrawn at most four times a second and erased when the
// object ends. Shown only when standard error is a terminal and the run looks like lasting more
// than about two seconds; MORVATH_PROGRESS=1 shows it always (from the start, whatever standard
// error is), MORVATH_PROGRESS=0 never.
class ProgressLine {
public:
  // plannedSweeps: all sweeps of the run; trialsPerSweep sets how often the clock is read.
  ProgressLine(std::int64_t plannedSweeps, std::int64_t trialsPerSweep);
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

private:
  enum class Mode { hidden, whenLong, always };
  static constexpr std::int64_t trialsBetweenClockReads = std::int64_t{1} << 16;

  void look(std::int64_t sweeps);
  void draw(std::int64_t sweeps, std::chrono::steady_clock::duration elapsed);

  Mode mode = Mode::hidden;
  const std::int64_t planned;
  const std::int64_t trialsPerSweep;
  std::int64_t trialsSinceClock = 0;
  bool shown = false; // something is on the line that the end must erase
  std::chrono::steady_clock::time_point start;
  std::chrono::steady_clock::time_point lastDrawn;
};

} // namespace morvath
