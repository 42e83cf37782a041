#pragma once

#include <iosfwd>
#include <string>

class MorvathSys;

// Rows of the trajectory kept in memory and handed to the file together: one write call for many
// rows instead of one per row. Each write ends on a whole row and no signal can stop the process
// inside one, so a run stopped at any moment leaves only whole rows in the file.
class TrajectoryBuffer {
public:
  explicit TrajectoryBuffer(std::ostream& out) : file(out) {}

  // The gas's row for this sweep (see MorvathSys::WriteEnergy), kept for the next write.
  void add(const MorvathSys& gas, long sweep);
  // Writes the rows kept so far and flushes the file; its state tells whether it took them.
  void write();

private:
  std::ostream& file;
  std::string rows;
};
