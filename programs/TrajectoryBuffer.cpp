/*
 * Gathers energy rows in one string and appends them to the result file as a batch, on request or
 * once a second has passed since the last write.
 */
#include "TrajectoryBuffer.h"

#include "HeldSignals.h"
#include "MorvathSys.h"
#include "ResultFile.h"

namespace morvath {

namespace {

constexpr std::int64_t trialsBetweenClockReads = 4096;
constexpr std::chrono::seconds longestWait{1};

} // namespace

TrajectoryBuffer::TrajectoryBuffer(ResultFile& out, std::int64_t trials)
    : file(out), trialsPerRow(trials), lastWrite(std::chrono::steady_clock::now()) {}

void TrajectoryBuffer::add(const MorvathSys& gas, long sweep) {
  gas.appendEnergyRow(rows, sweep);
  trialsSinceClock += trialsPerRow;
}

void TrajectoryBuffer::write() {
  {
    // A signal that ends the process could otherwise stop a large write between two rows.
    const HeldSignals held;
    file.append(rows);
  }
  // Not reached when append throws, so the rows then stay held.
  rows.clear();
  lastWrite = std::chrono::steady_clock::now();
}

void TrajectoryBuffer::writeWhenDue() {
  // At 300 trials a row, the 14th row (4200) is the first to get past this.
  if (trialsSinceClock < trialsBetweenClockReads) {
    return;
  }
  trialsSinceClock = 0;
  if (std::chrono::steady_clock::now() - lastWrite >= longestWait) {
    write();
  }
}

} // namespace morvath
