/*
 * Tallies histogram rows into one entry per energy, counting the rows there and summing their
 * counts.
 */
#include "Histogram.h"

#include <algorithm>

namespace morvath::analysis {

std::vector<Shell> shellsOf(const std::vector<StateCount>& rows) {
  int highest = -1;
  for (const StateCount& row : rows)
    highest = std::max(highest, row.energy);
  // Without rows, highest is still -1 and the table empty.
  std::vector<Shell> shells(static_cast<std::size_t>(highest + 1));
  for (const StateCount& row : rows) {
    Shell& shell = shells[static_cast<std::size_t>(row.energy)];
    ++shell.rows;
    shell.total += row.count;
  }
  return shells;
}

} // namespace morvath::analysis
