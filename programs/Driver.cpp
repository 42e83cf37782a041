#include "Driver.h"

#include "AcceptedGenerators.h"
#include "Exception.h"
#include "MorvathSys.h"
#include "TrajectoryBuffer.h"

#include <gsl/gsl_rng.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <new>

namespace morvath {
namespace {

const char* const trajectoryFile = "et.dat";
const char* const distributionFile = "energy_distribution.dat";
constexpr int sweepsPerBlock = 1000;

velda::Exception refusal(const std::string& message) {
  return velda::Exception("Morvath", message);
}

int requiredParameter(args::Arguments& arguments, const std::string& name,
                      const std::string& missingMessage) {
  if (arguments.count(name) < 1)
    throw refusal(missingMessage);
  return arguments.getValue<int>(name, true, 0);
}

long seedParameter(args::Arguments& arguments) {
  if (arguments.count("RandomSeed") < 1) {
    std::cout << "\n\tWarning: random seed number." << std::endl;
    return -1;
  }
  const long seed = arguments.getValue<long>("RandomSeed", true, 0);
  if (seed < 0)
    throw refusal("seed number lower than 0 (@RandomSeed)");
  return seed;
}

// Each value is converted before the next name is looked at, so the first faulty
// parameter in this order is the one reported.
RunParameters readParameterValues(args::Arguments& arguments) {
  RunParameters run;
  run.particles = requiredParameter(arguments, "particles", "no particles specified (@particles)");
  run.cycles = requiredParameter(arguments, "cycles", "no cycles specified (@cycles)");
  run.equilibration = requiredParameter(arguments, "equilibration",
                                        "no equlibration steps specified (@equilibration)");
  run.maxEnergy = requiredParameter(arguments, "MaxEnergy", "no Max Energy specified (@MaxEnergy)");
  run.totEnergy =
      requiredParameter(arguments, "TotEnergy", "no Total Energy specified (@TotEnergy)");
  run.seed = seedParameter(arguments);
  return run;
}

void refuseUnrunnable(const RunParameters& run) {
  if (run.particles < 1)
    throw refusal("particle number lower than 1 (@particles)");
  if (run.maxEnergy < 0)
    throw refusal("Max Energy lower than 0 (@MaxEnergy)");
  // In 64 bits, so that a ground-state energy beyond the int range cannot wrap into a pass.
  if (std::int64_t{run.totEnergy} <= 3 * std::int64_t{run.particles})
    throw refusal("Total Energy lower or equal to system's energy ");
}

// GSL aborts the process on a generator name it does not know; refuse it here instead,
// before any file is touched. Known types that per-sweep seeding spoils are refused too.
void requireKnownGeneratorType() {
  const char* const name = std::getenv("GSL_RNG_TYPE");
  if (name == nullptr)
    return;
  for (const gsl_rng_type** type = gsl_rng_types_setup(); *type != nullptr; ++type)
    if (std::strcmp((*type)->name, name) == 0) {
      if (!isAcceptedGeneratorType(name))
        throw refusal(std::string("GSL_RNG_TYPE \"") + name +
                      "\" gives wrong results when each sweep takes the next seed; accepted "
                      "types: " +
                      acceptedGeneratorTypeList());
      return;
    }
  throw refusal(std::string("GSL_RNG_TYPE names no known random number generator: \"") + name +
                "\"");
}

void printOpeningReport(const MorvathSys& gas) {
  std::cout << "\n\tTotal Energy           : " << gas.GetTotEnergy() << std::endl;
  std::cout << "\tNumber of Particles    : " << gas.GetNumPart() << std::endl;
  gas.CheckEnergiesInt();
}

void requireWritten(const std::ofstream& file, const char* name) {
  if (!file)
    throw refusal(std::string("could not write ") + name);
}

std::ofstream createResultFile(const char* name, const char* title, const char* columns) {
  std::ofstream file(name, std::ios::out | std::ios::trunc);
  if (!file)
    throw refusal(std::string("could not create ") + name);
  file << title << std::endl << columns << std::endl;
  file.precision(3);
  requireWritten(file, name);
  return file;
}

void closeResultFile(std::ofstream& file, const char* name) {
  file.close();
  requireWritten(file, name);
}

// Without @RandomSeed a run starts from the calendar time, so runs started within the
// same second give the same results.
long drawClockSeed() {
  std::srand(static_cast<unsigned>(std::time(nullptr)));
  return ::random();
}

// Sweeps take consecutive seeds. Past the largest long the seed wraps to a negative
// value, which stands for "draw a new one from the clock".
long nextSeed(long seed) {
  if (seed < 0)
    return drawClockSeed();
  return static_cast<long>(static_cast<unsigned long>(seed) + 1UL);
}

// The rows of a block reach the file together when the block ends.
void runSweeps(MorvathSys& gas, RunParameters& run, std::ofstream& trajectory) {
  TrajectoryBuffer rows(trajectory);
  long sweeps = 0; // 64 bits: runs of more than 2147483 blocks keep counting
  for (int block = 0; block < run.cycles; ++block) {
    for (int sweepInBlock = 0; sweepInBlock < sweepsPerBlock; ++sweepInBlock) {
      gas.cycle(block, run.equilibration, run.seed);
      ++sweeps;
      run.seed = nextSeed(run.seed);
      rows.add(gas, sweeps);
    }
    rows.write();
    requireWritten(trajectory, trajectoryFile);
  }
}

void writeTrajectory(MorvathSys& gas, RunParameters& run) {
  std::ofstream trajectory = createResultFile(
      trajectoryFile, "#Energy trajectory for ideal quantum gas",
      "#           Cycle         Energy            X              Y              Z");
  if (run.seed < 0)
    run.seed = drawClockSeed();
  runSweeps(gas, run, trajectory);
  closeResultFile(trajectory, trajectoryFile);
}

void writeDistribution(MorvathSys& gas) {
  std::ofstream distribution = createResultFile(
      distributionFile, "#Energy distribution for ideal quantum gas", "#Energy       Count");
  gas.WriteEneDist(distribution);
  closeResultFile(distribution, distributionFile);
}

// Single precision, division first: the report has always shown the float quotient
// (23 accepted of 80 prints 28.8, where a double would print 28.7).
float acceptedPercentage(const MorvathSys& gas) {
  return static_cast<float>(gas.GetAcceptedMoves()) / static_cast<float>(gas.GetTotMoves()) * 100;
}

void printClosingReport(const MorvathSys& gas) {
  std::cout << "\tAccepted moves         : " << std::setprecision(3) << acceptedPercentage(gas)
            << "%" << std::endl;
  std::cout << "\tFinal  Energy          : " << gas.GetEnergySys() << std::endl;
  gas.CalcEnergy();
  std::cout << std::endl;
}

} // namespace

RunParameters readRunParameters(args::Arguments& arguments) {
  const RunParameters run = readParameterValues(arguments);
  refuseUnrunnable(run);
  requireKnownGeneratorType();
  return run;
}

MorvathSys buildGroundState(RunParameters& run) {
  try {
    return MorvathSys(run.particles, run.maxEnergy, run.totEnergy);
  } catch (const std::bad_alloc&) {
    throw refusal("not enough memory for " + std::to_string(run.particles) +
                  " particles and a histogram of edge " + std::to_string(run.maxEnergy) +
                  " (@particles, @MaxEnergy)");
  }
}

args::Argument_List declareParameters() {
  args::Argument_List names;
  names << "particles"
        << "cycles"
        << "MaxEnergy"
        << "equilibration"
        << "TotEnergy"
        << "RandomSeed";
  return names;
}

std::string usageText(const std::string& programName) {
  return "# " + programName + "\n\t@particles   <number of particles>\n" +
         "\t@cycles   <number of cycles>\n" + "\t@MaxEnergy   <Maximum energy per dimension>\n" +
         "\t@equilibtation   <equlibration steps>\n" +
         "\t@TotEnergy <Total energy of the system + demon>\n" +
         "\t[@RandomSeed   <seed for random number generator, set it to get always the same "
         "numerical result>]\n";
}

void runSimulation(int argc, char** argv, const args::Argument_List& names,
                   const std::string& usage) {
  args::Arguments arguments(argc, argv, names, usage);
  RunParameters run = readRunParameters(arguments);
  MorvathSys gas = buildGroundState(run);
  printOpeningReport(gas);
  writeTrajectory(gas, run);
  writeDistribution(gas);
  printClosingReport(gas);
}

} // namespace morvath
