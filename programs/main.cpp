#include "AcceptedGenerators.h"
#include "CommandLine.h"
#include "ExitStatus.h"
#include "RunSimulation.h"
#include "RunWords.h"
#include "StandardStreams.h"
#include "StopRequest.h"
#include "Version.h"

#include <iostream>

// Verbosity set by the "@verb" switch of the argument library.
int debug_level = 0;

namespace {

// The conventional requests, answered on standard output with status 0 before any argument is
// read: --help (or -h), what the program does and takes; --version; and --list-generators, the
// accepted generators one a line (philox, then the accepted GSL_RNG_TYPE names), for scripts.
bool answeredRequest(int argc, char** argv) {
  const std::optional<std::string> request =
      args::requestedOption(argc, argv, {"--help", "-h", "--version", "--list-generators"});
  if (!request)
    return false;
  if (*request == "--version")
    std::cout << "morvath " << morvath::programVersion() << "\n";
  else if (*request == "--list-generators")
    for (const std::string& name : morvath::acceptedGenerators())
      std::cout << name << "\n";
  else
    std::cout << morvath::simulatorHelp();
  return true;
}

} // namespace

int main(int argc, char** argv) {
  return morvath::exitStatusOf([argc, argv] {
    const morvath::StandardStreams streams("Morvath");
    if (!answeredRequest(argc, argv)) {
      const morvath::CommandLine line = morvath::splitCommandLine(argc, argv);
      morvath::stopOnSignals();
      morvath::runSimulation(line.words, line.options);
    }
    // Only now: the result files are complete whatever became of the report.
    streams.requireReportWritten();
  });
}
