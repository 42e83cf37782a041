// Every refusal of a run: one line (or the library's usage text) on standard error, exit
// status 1, and neither result file created.
#include "AcceptedGenerators.h"
#include "MorvathRun.h"

#include <gsl/gsl_rng.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace morvath;

const std::string usage =
    "# Usage: \n#\n# morvath\n"
    "\t@particles   <number of particles>\n"
    "\t@cycles   <number of cycles>\n"
    "\t@MaxEnergy   <Maximum energy per dimension>\n"
    "\t@equilibration   <equilibration steps>\n"
    "\t@TotEnergy <Total energy of the system + demon>\n"
    "\t[@RandomSeed   <seed for random number generator, set it to get "
    "always the same numerical result>]\n"
    "\t[@generator   <philox, or a GSL generator type instead of "
    "GSL_RNG_TYPE's>]\n"
    "\t[@f FILE   <argument file: its words, which the command line's "
    "override>]\n"
    "\t[environment GSL_RNG_TYPE   <generator, default mt19937; morvath "
    "--list-generators names the accepted ones>]\n"
    "\t[-o FOLDER | --output FOLDER   <the run's folder, made when missing; "
    "default the current one>]\n"
    "\t[--continue [FOLDER]   <go on with the run in FOLDER (default the current one) from "
    "its last checkpoint; with @cycles N, extend it to N blocks>]\n"
    "\t[--checkpoint-interval SECONDS   <the least time between two checkpoints, default "
    "60>]\n"
    "\t[--help | --version | --list-generators]\n";
const std::string usageBody = usage.substr(std::string("# Usage: ").size());
const std::string seedWarning = "\n\tWarning: random seed number.\n";

struct Refusal {
  const char* name;
  std::vector<std::string> words;
  std::string err;      // the whole of standard error
  std::string out = ""; // the whole of standard output
  std::vector<std::pair<std::string, std::optional<std::string>>> environment = {};
};

std::vector<std::string> completeRunWith(std::vector<std::string> words) {
  const std::vector<std::string> complete{"@particles",     "10",  "@cycles",     "1",
                                          "@equilibration", "0",   "@MaxEnergy",  "10",
                                          "@TotEnergy",     "100", "@RandomSeed", "1"};
  // Later words override earlier ones: the changes come after a complete command line.
  std::vector<std::string> all = complete;
  all.insert(all.end(), words.begin(), words.end());
  return all;
}

std::string morvathLine(const std::string& message) { return "Morvath: " + message + "\n"; }

// The line behind a usage error's text, in its parts.
const std::string grammar = "; parameters are written @name value";
const std::string listed = " (the usage text above lists them)";

// What the refusal of a total energy at or below the ground state adds.
std::string groundState(const std::string& particles, long energy) {
  return "(the ground state of " + particles + " holds 3N = " + std::to_string(energy) +
         ": @TotEnergy must be at least " + std::to_string(energy + 1) + ")";
}

// A value that is not a whole number of the parameter's type, as the argument library refuses it.
std::string notWholeNumber(const std::string& name, const std::string& value, const char* range) {
  return "# Usage: Argument '" + name + "' has an invalid value '" + value +
         "': expected a whole number from " + range + "\n";
}
const char* const intRange = "-2147483648 to 2147483647";

std::string spoiledGeneratorLine(const std::string& type) {
  return morvathLine(
      "GSL_RNG_TYPE \"" + type +
      "\" gives wrong results when each sweep takes the next seed; accepted types: " +
      acceptedGeneratorTypeList());
}

// "philox, " and then the accepted GSL types, as the refusals of @generator list them.
std::string acceptedNames() { return "philox, " + acceptedGeneratorTypeList(); }

Refusal spoiledGenerator(const char* name, const std::string& type) {
  return {name, completeRunWith({}), spoiledGeneratorLine(type), "", {{"GSL_RNG_TYPE", type}}};
}

const std::vector<Refusal> refusals = {
    // The usage errors: their text, then one line that says what is wrong.
    {"BareCommandLine", {}, usage + "no parameters given: write them as @name value, or @f FILE\n"},
    {"FirstWordWithoutAt", {"junk"}, usage + "'junk' is not a parameter" + grammar + "\n"},
    {"HelpWord", completeRunWith({"@help"}), usage + "'@help' is not a parameter" + listed + "\n"},
    {"UndeclaredFirstName",
     {"@bogus", "1"},
     "# Usage: \n#\n# Argument @bogus not known! Possible arguments: " + usageBody +
         "'@bogus' is not a parameter" + listed + "\n"},
    // A name close to a declared one gets that one named.
    {"UndeclaredLaterName", completeRunWith({"@Particles", "3"}),
     "# Usage: \n\nArgument @Particles not known! Possible arguments: " + usageBody +
         "'@Particles' is not a parameter; did you mean @particles?\n"},
    {"MisspelledFirstName",
     {"@particle", "10"},
     "# Usage: \n#\n# Argument @particle not known! Possible arguments: " + usageBody +
         "'@particle' is not a parameter; did you mean @particles?\n"},
    {"EquilibrationAsTheOldUsageSpeltIt", completeRunWith({"@equilibtation", "0"}),
     "# Usage: \n\nArgument @equilibtation not known! Possible arguments: " + usageBody +
         "'@equilibtation' is not a parameter; did you mean @equilibration?\n"},
    // Parameters written as other programs take theirs.
    {"DoubleDashOption",
     {"--particles", "100"},
     usage + "'--particles' is not a parameter" + grammar + "; did you mean @particles?\n"},
    {"ShortOption", {"-p", "100"}, usage + "'-p' is not a parameter" + grammar + "\n"},
    {"NameWithEqualsSign",
     {"@particles=100"},
     "# Usage: \n#\n# Argument @particles=100 not known! Possible arguments: " + usageBody +
         "'@particles=100' is not a parameter" + grammar + "; did you mean @particles?\n"},
    {"ArgumentFileMissing",
     {"@f", "missing.txt"},
     "Arguments: Could not open file missing.txt: No such file or directory\n"},
    {"VersionRequestWinsOverErrors",
     {"junk", "@versioninfo"},
     "VERSION INFORMATION: \nThis is VELDA++ program \"morvath\"\nversion: \nbuilt:   \n\n"},
    {"VerbosityNotNumeric", completeRunWith({"@verb", "loud"}),
     "Arguments: @verb has to be numeric!\n"},
    {"AllMissingReportsParticles",
     {"@RandomSeed", "1"},
     morvathLine("no particles specified (@particles)")},
    {"ParticlesWithoutValue", completeRunWith({"@particles"}),
     morvathLine("no particles specified (@particles)")},
    {"CyclesMissing",
     {"@particles", "1", "@equilibration", "1"},
     morvathLine("no cycles specified (@cycles)")},
    {"EquilibrationMissing",
     {"@TotEnergy", "9", "@particles", "1", "@cycles", "1"},
     morvathLine("no equlibration steps specified (@equilibration)")},
    {"MaxEnergyMissing",
     {"@particles", "1", "@cycles", "1", "@equilibration", "0", "@TotEnergy", "9"},
     morvathLine("no Max Energy specified (@MaxEnergy)")},
    {"TotEnergyMissing",
     {"@particles", "1", "@cycles", "1", "@equilibration", "0", "@MaxEnergy", "3"},
     morvathLine("no Total Energy specified (@TotEnergy)")},
    {"ValueConvertedBeforeNextNameIsCounted",
     {"@particles", "1", "@cycles", "x"},
     notWholeNumber("cycles", "x", intRange)},
    {"ParticlesBeyondInt", completeRunWith({"@particles", "2147483648"}),
     notWholeNumber("particles", "2147483648", intRange)},
    {"SeedBeyondLong", completeRunWith({"@RandomSeed", "9223372036854775808"}),
     notWholeNumber("RandomSeed", "9223372036854775808",
                    "-9223372036854775808 to 9223372036854775807")},
    // Numbers are whole words: none of these is read as the number it begins with.
    {"ParticlesInExponentNotation", completeRunWith({"@particles", "1e1"}),
     notWholeNumber("particles", "1e1", intRange)},
    {"TotalEnergyWithAFraction", completeRunWith({"@TotEnergy", "200.5"}),
     notWholeNumber("TotEnergy", "200.5", intRange)},
    {"CyclesWithTrailingLetter", completeRunWith({"@cycles", "5x"}),
     notWholeNumber("cycles", "5x", intRange)},
    {"MaxEnergyInHexadecimal", completeRunWith({"@MaxEnergy", "0x10"}),
     notWholeNumber("MaxEnergy", "0x10", intRange)},
    {"SeedWithTrailingLetters", completeRunWith({"@RandomSeed", "10abc"}),
     notWholeNumber("RandomSeed", "10abc", "-9223372036854775808 to 9223372036854775807")},
    {"NoCycles", completeRunWith({"@cycles", "0"}),
     morvathLine("cycle number lower than 1 (@cycles)")},
    {"NegativeCycles", completeRunWith({"@cycles", "-2147483648"}),
     morvathLine("cycle number lower than 1 (@cycles)")},
    {"NegativeSeed", completeRunWith({"@RandomSeed", "-1"}),
     morvathLine("seed number lower than 0 (@RandomSeed)")},
    // The ground state's energy, 3N, behind the text.
    {"TotalEnergyEqualToGroundState", completeRunWith({"@TotEnergy", "30"}),
     morvathLine("Total Energy lower or equal to system's energy " +
                 groundState("10 particles", 30))},
    {"TotalEnergyEqualToGroundStateWithoutSeed",
     {"@particles", "10", "@cycles", "1", "@equilibration", "0", "@MaxEnergy", "10", "@TotEnergy",
      "30"},
     morvathLine("Total Energy lower or equal to system's energy " +
                 groundState("10 particles", 30)),
     seedWarning},
    {"TotalEnergyBelowGroundStateOfOne", completeRunWith({"@particles", "1", "@TotEnergy", "-5"}),
     morvathLine("Total Energy lower or equal to system's energy " + groundState("1 particle", 3))},
    {"GroundStateBeyondInt",
     completeRunWith({"@particles", "1000000000", "@TotEnergy", "2147483647"}),
     morvathLine("Total Energy lower or equal to system's energy " +
                 groundState("1000000000 particles", 3000000000))},
    {"NoParticles", completeRunWith({"@particles", "0"}),
     morvathLine("particle number lower than 1 (@particles)")},
    {"NegativeParticles", completeRunWith({"@particles", "-2147483648"}),
     morvathLine("particle number lower than 1 (@particles)")},
    {"NegativeMaxEnergy", completeRunWith({"@MaxEnergy", "-1"}),
     morvathLine("Max Energy lower than 0 (@MaxEnergy)")},
    {"UnknownGeneratorType",
     completeRunWith({}),
     morvathLine("GSL_RNG_TYPE names no known random number generator: \"nonsense\""),
     "",
     {{"GSL_RNG_TYPE", "nonsense"}}},
    {"EmptyGeneratorType",
     completeRunWith({}),
     morvathLine("GSL_RNG_TYPE names no known random number generator: \"\""),
     "",
     {{"GSL_RNG_TYPE", ""}}},
    // Generator types whose runs are far off the exact law under per-sweep seeding.
    {"GeneratorParameterUnknown", completeRunWith({"@generator", "nonsense"}),
     morvathLine("@generator \"nonsense\" names no known random number generator; accepted: " +
                 acceptedNames())},
    {"GeneratorParameterSpoiled", completeRunWith({"@generator", "ranlux"}),
     morvathLine("@generator \"ranlux\" gives wrong results when each sweep takes the next "
                 "seed; accepted: " +
                 acceptedNames())},
    {"GeneratorParameterWithoutValue", completeRunWith({"@generator"}),
     morvathLine("no generator named (@generator)")},
    // Philox is chosen by @generator only: GSL_RNG_TYPE names GSL's types.
    {"PhiloxInGslRngType",
     completeRunWith({}),
     morvathLine("GSL_RNG_TYPE names no known random number generator: \"philox\""),
     "",
     {{"GSL_RNG_TYPE", "philox"}}},
    spoiledGenerator("LinearCongruentialGenerator", "minstd"),
    spoiledGenerator("LuxuryGeneratorAtLowLuxury", "ranlux"),
    spoiledGenerator("BsdRand", "rand"),
    spoiledGenerator("CombinedMultipleRecursiveGenerator", "cmrg"),
    {"SpoiledGeneratorWithoutSeed",
     {"@particles", "10", "@cycles", "1", "@equilibration", "0", "@MaxEnergy", "10", "@TotEnergy",
      "100"},
     spoiledGeneratorLine("minstd"),
     seedWarning,
     {{"GSL_RNG_TYPE", "minstd"}}},
};

// GoogleTest names a failing case by this instead of the struct's raw bytes.
void PrintTo(const Refusal& refusal, std::ostream* out) { *out << refusal.name; }

class RefusedRun : public testing::TestWithParam<Refusal> {};

TEST_P(RefusedRun, ReportsOneErrorAndWritesNoFile) {
  const Refusal& refusal = GetParam();
  MorvathRun run;
  runMorvath(run, refusal.words, {refusal.environment});
  EXPECT_EQ(run.process.exitStatus, 1);
  EXPECT_EQ(run.process.err, refusal.err);
  EXPECT_EQ(run.process.out, refusal.out);
  EXPECT_FALSE(run.has("et.dat"));
  EXPECT_FALSE(run.has("energy_distribution.dat"));
}

INSTANTIATE_TEST_SUITE_P(Driver, RefusedRun, testing::ValuesIn(refusals),
                         [](const testing::TestParamInfo<Refusal>& param) {
                           return std::string(param.param.name);
                         });

std::vector<std::string> gslGeneratorTypes() {
  std::vector<std::string> names;
  for (const gsl_rng_type** type = gsl_rng_types_setup(); *type != nullptr; ++type)
    names.push_back((*type)->name);
  return names;
}

// Every type GSL knows either runs (it is on the accepted list) or is refused with the reason.
class GeneratorType : public testing::TestWithParam<std::string> {};

TEST_P(GeneratorType, RunsOnlyWhenAccepted) {
  const std::string& type = GetParam();
  MorvathRun run;
  runMorvath(run, completeRunWith({}), {{{"GSL_RNG_TYPE", type}}});
  if (isAcceptedGeneratorType(type)) {
    EXPECT_EQ(run.process.exitStatus, 0) << run.process.err;
    EXPECT_TRUE(run.has("et.dat"));
    EXPECT_TRUE(run.has("energy_distribution.dat"));
  } else {
    EXPECT_EQ(run.process.exitStatus, 1);
    EXPECT_EQ(run.process.err, spoiledGeneratorLine(type));
    EXPECT_EQ(run.process.out, "");
    EXPECT_FALSE(run.has("et.dat"));
    EXPECT_FALSE(run.has("energy_distribution.dat"));
  }
}

INSTANTIATE_TEST_SUITE_P(Driver, GeneratorType, testing::ValuesIn(gslGeneratorTypes()),
                         [](const testing::TestParamInfo<std::string>& param) {
                           std::string name = param.param; // test names allow no '-'
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

TEST(AcceptedGeneratorTypes, AreKnownToGslAndIncludeTheDefault) {
  const std::vector<std::string> known = gslGeneratorTypes();
  for (const std::string& type : acceptedGeneratorTypes())
    EXPECT_NE(std::find(known.begin(), known.end(), type), known.end()) << type;
  EXPECT_TRUE(isAcceptedGeneratorType("mt19937"));
}

// What a run may choose with @generator: philox first, then the accepted GSL types in order.
TEST(AcceptedGenerators, ArePhiloxThenTheAcceptedTypes) {
  std::vector<std::string> expected = {"philox"};
  for (const std::string& type : acceptedGeneratorTypes())
    expected.push_back(type);
  EXPECT_EQ(acceptedGenerators(), expected);
  EXPECT_FALSE(isAcceptedGeneratorType("philox")) << "GSL_RNG_TYPE names GSL's types only";
}

TEST(RefusedRun, BeyondTheMachinesMemoryAtOnceSayingWhatItNeeds) {
  // One particle may take nearly all of 2·10^9 units: numbers up to 44721, and an edge of 46000
  // leaves 44722³ cells of 8 bytes to hold. An edge of 2^31 - 1 needs no more.
  const std::string needs = "Morvath: the run needs 715572.5 GB of memory for 1 particles and a "
                            "histogram of edge ";
  const std::string machine = " this machine has (@particles, @MaxEnergy)\n";
  for (const char* edge : {"46000", "2147483647"}) {
    SCOPED_TRACE(edge);
    MorvathRun run;
    runMorvath(
        run, completeRunWith({"@particles", "1", "@TotEnergy", "2000000000", "@MaxEnergy", edge}));
    EXPECT_EQ(run.process.exitStatus, 1);
    const std::string& err = run.process.err;
    EXPECT_EQ(err.substr(0, needs.size()), needs) << err;
    EXPECT_NE(err.find(std::string(edge) + ", more than the "), std::string::npos) << err;
    ASSERT_GE(err.size(), machine.size());
    EXPECT_EQ(err.substr(err.size() - machine.size()), machine) << err;
    EXPECT_FALSE(run.has("et.dat"));
  }
}

TEST(RefusedRun, LeavesFilesOfAnEarlierRunUntouched) {
  MorvathRun run;
  MorvathOptions options;
  options.prepare = [](const std::filesystem::path& work) {
    testing_support::writeFile(work / "et.dat", "earlier\n");
    testing_support::writeFile(work / "energy_distribution.dat", "earlier\n");
  };
  runMorvath(run, completeRunWith({"@RandomSeed", "-1"}), options);
  EXPECT_EQ(run.process.exitStatus, 1);
  EXPECT_EQ(run.file("et.dat"), "earlier\n");
  EXPECT_EQ(run.file("energy_distribution.dat"), "earlier\n");
}

// A run never writes through a symlink at et.dat (the file it points to would be replaced), and
// a run refused for want of file descriptors after it created et.dat takes it away again.
TEST(RefusedRun, LeavesNoFileAndReplacesNothingElsewhere) {
  {
    MorvathRun run;
    MorvathOptions options;
    options.prepare = [](const std::filesystem::path& work) {
      testing_support::writeFile(work.parent_path() / "elsewhere", "someone's file\n");
      std::filesystem::create_symlink(work.parent_path() / "elsewhere", work / "et.dat");
    };
    runMorvath(run, completeRunWith({}), options);
    EXPECT_EQ(run.process.exitStatus, 1);
    EXPECT_EQ(run.process.err, "Morvath: et.dat is a symbolic link, which a run does not write "
                               "through; remove it or use another folder\n");
    EXPECT_EQ(testing_support::readFile(run.work().parent_path() / "elsewhere"),
              "someone's file\n");
    EXPECT_FALSE(run.has("energy_distribution.dat"));
  }
#ifdef MORVATH_SANITIZED_BINARIES
  // The sanitizers' runtime needs descriptors of its own (it tests memory through a pipe): under
  // a tight limit it reports faults of its own making, so the limits are tried on plain builds.
  GTEST_SKIP() << "descriptor limits are tried on builds without the sanitizers";
#endif
  // At every limit of descriptors the run completes or leaves no file; at one of them the claim
  // of the folder is what fails, after et.dat was opened.
  bool claimRefused = false;
  for (long limit = 4; limit <= 16; ++limit) {
    SCOPED_TRACE("ulimit -n " + std::to_string(limit));
    MorvathRun run;
    MorvathOptions options;
    options.openFileLimit = limit;
    runMorvath(run, completeRunWith({}), options);
    if (run.process.exitStatus == 0) {
      EXPECT_TRUE(run.has("run.json"));
      continue;
    }
    EXPECT_FALSE(run.has("et.dat")) << run.process.err;
    claimRefused = claimRefused || run.process.err ==
                                       "Morvath: could not create energy_distribution.dat.tmp: "
                                       "Too many open files\n";
  }
  EXPECT_TRUE(claimRefused);
}

} // namespace
