// et.dat's rows gathered in memory and written whole, a batch at a time.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

class MorvathSys;

namespace morvath {

class ResultFile;

// Rows of the trajectory kept in memory and handed to the file together: one write call for many
// rows instead of one per row. Each write ends on a whole row and no signal can stop the process
// inside one, so a run stopped at any moment leaves only whole rows in the file.
class TrajectoryBuffer {
public:
  // trialsPerRow: the trial moves behind each row (3 · numPart for a sweep), which set how often
  // writeWhenDue reads the clock.
  TrajectoryBuffer(ResultFile& out, std::int64_t trialsPerRow);

  // The gas's row for this sweep (see MorvathSys::WriteEnergy), kept for the next write.
  void add(const MorvathSys& gas, long sweep);
  // Writes the rows kept so far; throws as ResultFile::append does.
  void write();
  // Writes the rows kept so far when a second or more has passed since the last write, so that
  // the rows of a slow run appear as it goes and a kill loses at most a second of them. The
  // clock is read once per 4096 trial moves or so: once per row would cost more than the sweep
  // of a small gas.
  void writeWhenDue();

private:
  ResultFile& file;
  const std::int64_t trialsPerRow;
  std::int64_t trialsSinceClock = 0;
  std::chrono::steady_clock::time_point lastWrite;
  std::string rows;
};

} // namespace morvath
