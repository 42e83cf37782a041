// morvath-analyse: the physics of a finished run. Reads the run's "et.dat" and
// "energy_distribution.dat", prints temperatures, particle 0's mean energy and a test of the
// histogram against the exact distribution, and writes the data the plots in plots/ draw and
// the same figures as "summary.json" for scripts.
#include "Arguments.h"
#include "Exception.h"
#include "RunAnalysis.h"
#include "RunFormat.h"
#include "RunParameters.h"
#include "SummaryFile.h"

#include <iostream>
#include <new>
#include <string>

// Verbosity set by the "@verb" switch of the argument library.
int debug_level = 0;

namespace {

const char* const runFolder = "RunDir";

// The simulation's names plus the run folder, so that the same "@f" file serves both programs.
args::Argument_List declareParameters() {
  args::Argument_List names = morvath::declareRunParameters();
  names << runFolder;
  return names;
}

std::string usageText(const std::string& programName) {
  return morvath::analysisUsage(programName) + "\t[@" + runFolder + "   <folder holding " +
         morvath::trajectoryFormat.name + " and " + morvath::distributionFormat.name +
         ", default .>]\n";
}

int requiredParameter(const args::Arguments& arguments, const std::string& name) {
  if (arguments.count(name) < 1)
    throw velda::Exception("morvath-analyse",
                           "no value for @" + name + " (give the run's parameters, e.g. @f file)");
  return arguments.getValue<int>(name, true, 0);
}

morvath::RunParameters readParameters(const args::Arguments& arguments) {
  namespace name = morvath::parameterName;
  morvath::RunParameters run;
  run.particles = requiredParameter(arguments, name::particles);
  run.cycles = requiredParameter(arguments, name::cycles);
  run.equilibration = requiredParameter(arguments, name::equilibration);
  run.maxEnergy = requiredParameter(arguments, name::maxEnergy);
  run.totEnergy = requiredParameter(arguments, name::totEnergy);
  if (run.particles < 1 || run.cycles < 1 || run.maxEnergy < 0)
    throw velda::Exception("morvath-analyse",
                           "@particles and @cycles must be at least 1, @MaxEnergy at least 0");
  return run;
}

void analyse(int argc, char** argv) {
  const args::Argument_List names = declareParameters();
  const args::Arguments arguments(argc, argv, names,
                                  usageText(argc > 0 ? argv[0] : "morvath-analyse"));
  const morvath::RunParameters run = readParameters(arguments);
  if (arguments.count(runFolder) == 0)
    throw velda::Exception("morvath-analyse", std::string("@") + runFolder + " needs a folder");
  const std::string folder = arguments.getValue<std::string>(runFolder, false, ".");
  const morvath::analysis::StateLaw law = morvath::analysis::lawOf(run);
  const morvath::analysis::RunData data = morvath::analysis::readRun(folder, run, law);
  const morvath::analysis::RunSummary summary = morvath::analysis::analyseRun(run, law, data);
  morvath::analysis::printSummary(std::cout, run, summary);
  std::cout.flush(); // the summary stands complete even if the plot data cannot be written
  std::string plotFiles;
  for (const auto& file : morvath::analysis::writePlotData(folder, run, data, summary))
    plotFiles += ' ' + file.string();
  std::cout << "Plot data:" << plotFiles << std::endl;
  std::cout << "Summary: " << morvath::analysis::writeSummaryFile(folder, run, summary).string()
            << std::endl;
}

} // namespace

int main(int argc, char** argv) {
  try {
    analyse(argc, argv);
  } catch (const velda::Exception& error) {
    std::cerr << error.what() << std::endl;
    return 1;
  } catch (const std::bad_alloc&) {
    std::cerr << "morvath-analyse: not enough memory for the analysis" << std::endl;
    return 1;
  }
  return 0;
}
