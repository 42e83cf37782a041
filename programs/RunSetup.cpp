#include "RunSetup.h"

#include "AcceptedGenerators.h"
#include "Exception.h"
#include "GeneratorChoice.h"

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <iomanip>
#include <iostream>
#include <new>
#include <sstream>

namespace morvath {
namespace {

// GSL aborts the process on a generator name it does not know; refuse it here instead,
// before any file is touched. Known types that per-sweep seeding spoils are refused too.
void requireKnownGeneratorType() {
  const char* const name = std::getenv("GSL_RNG_TYPE");
  if (name == nullptr)
    return;
  if (!isGslGeneratorType(name))
    throw simulationRefusal(std::string("GSL_RNG_TYPE names no known random number generator: \"") +
                            name + "\"");
  if (!isAcceptedGeneratorType(name))
    throw simulationRefusal(std::string("GSL_RNG_TYPE \"") + name +
                            "\" gives wrong results when each sweep takes the next seed; accepted "
                            "types: " +
                            acceptedGeneratorTypeList());
}

std::uint64_t physicalMemory() {
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long pageSize = ::sysconf(_SC_PAGE_SIZE);
  if (pages <= 0 || pageSize <= 0)
    return UINT64_MAX; // unknown: the allocation itself decides
  return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
}

std::string gigabytes(std::uint64_t bytes) {
  std::ostringstream text;
  text << std::fixed << std::setprecision(1) << static_cast<double>(bytes) / 1e9 << " GB";
  return text.str();
}

} // namespace

// @generator names philox or a GSL type that per-sweep seeding leaves correct.
void requireAcceptedGenerator(const std::string& name) {
  if (name == philoxName || isAcceptedGeneratorType(name))
    return;
  const std::string reason = isGslGeneratorType(name)
                                 ? " gives wrong results when each sweep takes the next seed"
                                 : " names no known random number generator";
  throw simulationRefusal("@generator \"" + name + "\"" + reason +
                          "; accepted: " + acceptedGeneratorList());
}

// A gas that could never be held is refused at once, rather than after the system has swapped
// for minutes or ended the process.
void refuseBeyondTheMachine(const RunParameters& run) {
  const std::uint64_t needed =
      MorvathSys::memoryNeeded(run.particles, run.maxEnergy, run.totEnergy);
  const std::uint64_t machine = physicalMemory();
  if (needed > machine)
    throw simulationRefusal("the run needs " + gigabytes(needed) + " of memory for " +
                            std::to_string(run.particles) + " particles and a histogram of edge " +
                            std::to_string(run.maxEnergy) + ", more than the " +
                            gigabytes(machine) + " this machine has (@particles, @MaxEnergy)");
}

RunParameters readRunParameters(const args::Arguments& arguments) {
  RunParameters run = simulationParameters(arguments);
  if (run.generator.empty())
    requireKnownGeneratorType();
  else
    requireAcceptedGenerator(run.generator);
  return run;
}

std::string generatorName(const RunParameters& run) {
  if (!run.generator.empty())
    return run.generator;
  const char* const fromEnvironment = std::getenv("GSL_RNG_TYPE");
  return fromEnvironment != nullptr ? fromEnvironment : defaultGeneratorTypeName();
}

// The generator was checked before any file was touched. Without @generator, GSL's own reading
// of GSL_RNG_TYPE, once, gives the gas its type, and GSL's notice on standard error comes before
// the first sweep, as ever.
GeneratorType chosenGenerator(const RunParameters& run) {
  if (!run.generator.empty())
    return generatorNamed(run.generator, static_cast<std::uint64_t>(run.seed));
  return generatorFromEnvironment();
}

MorvathSys buildGroundState(RunParameters& run) {
  refuseBeyondTheMachine(run);
  try {
    return MorvathSys(run.particles, run.maxEnergy, run.totEnergy);
  } catch (const std::bad_alloc&) {
    throw simulationRefusal("not enough memory for " + std::to_string(run.particles) +
                            " particles and a histogram of edge " + std::to_string(run.maxEnergy) +
                            " (@particles, @MaxEnergy)");
  }
}

void printOpeningReport(const MorvathSys& gas) {
  std::cout << "\n\tTotal Energy           : " << gas.GetTotEnergy() << std::endl;
  std::cout << "\tNumber of Particles    : " << gas.GetNumPart() << std::endl;
  gas.CheckEnergiesInt();
}

} // namespace morvath
