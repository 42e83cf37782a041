// The analysis report printed on standard output: particle 0's figures, then the demon's and
// the whole gas's.
#pragma once

#include "LevelAnalysis.h"
#include "RunAnalysis.h"

#include <iosfwd>

namespace morvath::analysis {

void printSummary(std::ostream& out, const RunParameters& run, const RunSummary& summary);

// The report's lines: the three fitted temperatures side by side, the demon's mean energy,
// and the two tests.
void printLevelSummary(std::ostream& out, const RunSummary& summary, const LevelSummary& levels);

} // namespace morvath::analysis
