#include "Driver.h"
#include "Exception.h"
#include "StandardStreams.h"

#include <cstdlib>
#include <iostream>

// Verbosity set by the "@verb" switch of the argument library.
int debug_level = 0;

int main(int argc, char** argv) {
  try {
    const morvath::StandardStreams streams;
    const args::Argument_List names = morvath::declareRunParameters();
    const std::string usage = morvath::simulatorUsage(argc > 0 ? argv[0] : "morvath");
    morvath::runSimulation(argc, argv, names, usage);
    // Only now: the result files are complete whatever became of the report.
    streams.requireReportWritten();
  } catch (const velda::Exception& error) {
    std::cerr << error.what() << std::endl;
    std::exit(1);
  }
  return 0;
}
