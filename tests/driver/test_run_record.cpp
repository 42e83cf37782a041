// The record a run leaves in its folder (run.json), the seed drawn when none is given, the
// conventional requests (--help, --version, --list-generators) and the progress line.
#include "AcceptedGenerators.h"
#include "MorvathRun.h"

#include <boost/crc.hpp>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testing_support::readFile;
using testing_support::writeFile;

// One folder per stored run lies here, such as TenParticles; results are compared with its files
// byte for byte.
const std::string expectedDir = MORVATH_EXPECTED_DIR;

// The stored run TenParticles: 2 blocks, block 1 sampled.
const std::vector<std::string> tenParticles{"@particles", "10",  "@cycles",        "2",
                                            "@MaxEnergy", "8",   "@equilibration", "0",
                                            "@TotEnergy", "200", "@RandomSeed",    "4357"};
// Dropping two words removes the pair @RandomSeed 4357, so that pair has to stay last in
// tenParticles, and tenParticles has to be defined above this line to be built first.
const std::vector<std::string> tenParticlesUnseeded(tenParticles.begin(), tenParticles.end() - 2);

// Text that is not JSON makes the parser throw, which fails the test. The callers therefore check
// the exit status first where they can, so that a failed run shows its standard error instead of a
// parse error.
nlohmann::json recordOf(const MorvathRun& run) {
  return nlohmann::json::parse(run.file("run.json"));
}

// "2026-12-15T18:20:14Z": ISO 8601 in UTC, whole seconds.
bool isUtcTimestamp(const std::string& text) {
  // A 'd' stands for a digit and any other character for itself.
  const std::string shape = "dddd-dd-ddTdd:dd:ddZ";
  // Equal lengths keep text[i] in range in the loop below.
  if (text.size() != shape.size())
    return false;
  // The cast matters because std::isdigit is undefined for negative char values. The shape is
  // tested and not the calendar: "9999-99-99T99:99:99Z" would pass.
  for (std::size_t i = 0; i < shape.size(); ++i)
    if (shape[i] == 'd' ? std::isdigit(static_cast<unsigned char>(text[i])) == 0
                        : text[i] != shape[i])
      return false;
  return true;
}

// Asks the program itself in a folder of its own. The result keeps its closing newline, and the
// exit status is left to the callers' comparisons to expose.
std::string versionLine() {
  MorvathRun run;
  runMorvath(run, {"--version"});
  return run.process.out;
}

TEST(RunRecord, SaysWhatMadeTheRun) {
  MorvathRun run;
  runMorvath(run, tenParticles);
  ASSERT_EQ(run.process.exitStatus, 0) << run.process.err;
  const nlohmann::json record = recordOf(run);
  EXPECT_EQ(record["schema_version"], 2);
  EXPECT_EQ(record["program"], "morvath");
  // The record holds the bare version, so the program's name and the newline are put back before
  // it is compared with the printed line.
  EXPECT_EQ("morvath " + record["version"].get<std::string>() + "\n", versionLine());
  // Whole objects are compared: a missing or additional parameter fails as much as a wrong value,
  // while the order of the keys does not matter.
  EXPECT_EQ(record["parameters"], nlohmann::json({{"particles", 10},
                                                  {"cycles", 2},
                                                  {"equilibration", 0},
                                                  {"MaxEnergy", 8},
                                                  {"TotEnergy", 200},
                                                  {"RandomSeed", 4357}}));
  EXPECT_EQ(record["seed"],
            nlohmann::json({{"value", 4357}, {"drawn", false}, {"repeatable", true}}));
  EXPECT_EQ(record["generator"], "mt19937");
  // 3N trials a sweep; the accepted ones as the report's percentage shows them.
  EXPECT_EQ(record["moves"]["attempted"], 3 * 10 * 2000);
  // The record's count must round to the printed figure, so the sum is done in float with three
  // significant digits: 41234 accepted of 60000 gives 68.7233, printed as 68.7. Another precision
  // here would give another text.
  std::ostringstream percentage;
  percentage << std::setprecision(3)
             << static_cast<float>(record["moves"]["accepted"].get<long>()) / 60000.0F * 100;
  EXPECT_NE(run.process.out.find("Accepted moves         : " + percentage.str() + "%\n"),
            std::string::npos)
      << run.process.out;
  EXPECT_EQ(record["sweeps_written"], 2000);
  EXPECT_EQ(record["completed"], true);
  EXPECT_EQ(record["state"], "completed");
  // Two blocks make the 2000 sweeps, 1000 in each.
  EXPECT_EQ(record["blocks_done"], 2);
  EXPECT_EQ(record["continue_command"], "morvath --continue " + run.work().string());
  EXPECT_EQ(record["run_id"].get<std::string>().size(), 16U);
  // An array compares in order, so the names must be listed in this sequence.
  EXPECT_EQ(record["files"], nlohmann::json({"et.dat", "energy_distribution.dat",
                                             "demon_distribution.dat", "gas_distribution.dat"}));
  for (const auto& file : record["files"])
    EXPECT_TRUE(run.has(file.get<std::string>())) << file;
  // Each result file bound to the record by its length and CRC-32.
  for (const auto& file : record["files"]) {
    // The length and checksum are worked out afresh from the bytes in the folder, so a file
    // changed after the record was written would show up here.
    const std::string text = run.file(file.get<std::string>());
    boost::crc_32_type crc;
    crc.process_bytes(text.data(), text.size());
    std::ostringstream hex;
    // Padding to eight digits keeps leading zeros: a checksum of 0xab12 is written 0000ab12.
    hex << std::hex << std::setw(8) << std::setfill('0') << crc.checksum();
    EXPECT_EQ(record["contents"][file.get<std::string>()],
              nlohmann::json({{"bytes", text.size()}, {"crc32", hex.str()}}))
        << file;
  }
  EXPECT_TRUE(isUtcTimestamp(record["start_time"].get<std::string>())) << record["start_time"];
  EXPECT_TRUE(isUtcTimestamp(record["end_time"].get<std::string>())) << record["end_time"];
  // Timestamps of this fixed shape sort as text in the order of time. Equality is allowed because
  // a short run can start and end within one second.
  EXPECT_LE(record["start_time"].get<std::string>(), record["end_time"].get<std::string>());
  EXPECT_GE(record["wall_seconds"].get<double>(), 0.0);
  EXPECT_GE(record["cpu_seconds"].get<double>(), 0.0);
  EXPECT_FALSE(run.has("run.json.tmp"));
}

TEST(RunRecord, NamesTheGeneratorTypeOfTheEnvironment) {
  MorvathRun run;
  // The words name no generator, so the environment's choice decides.
  runMorvath(run, tenParticles, {{{"GSL_RNG_TYPE", "taus2"}}});
  ASSERT_EQ(run.process.exitStatus, 0) << run.process.err;
  EXPECT_EQ(recordOf(run)["generator"], "taus2");
}

TEST(RunRecord, NewRunLeavesNothingOfAnEarlierOne) {
  MorvathRun run;
  MorvathOptions options;
  // The planted files are of two kinds: those this run does not write, which must be gone
  // afterwards, and those it writes, which must hold its own results.
  options.prepare = [](const fs::path& work) {
    for (const char* file : {"run.json", "summary.json", "trajectory_plot.dat", "lncount_plot.dat",
                             "demon_plot.dat", "gas_plot.dat", "energy_distribution.dat",
                             "demon_distribution.dat", "gas_distribution.dat"})
      writeFile(work / file, "an earlier run's\n");
  };
  runMorvath(run, tenParticles, options);
  ASSERT_EQ(run.process.exitStatus, 0) << run.process.err;
  // The planted text is not JSON, so parsing the record already shows that it was replaced.
  EXPECT_EQ(recordOf(run)["seed"]["value"], 4357);
  for (const char* file : {"summary.json", "trajectory_plot.dat", "lncount_plot.dat",
                           "demon_plot.dat", "gas_plot.dat"})
    EXPECT_FALSE(run.has(file)) << file;
  for (const char* file : {"demon_distribution.dat", "gas_distribution.dat"})
    EXPECT_EQ(run.file(file), readFile(expectedDir + "/TenParticles/" + file)) << file;
}

TEST(RunRecord, RefusedRunLeavesTheEarlierRecord) {
  MorvathRun run;
  MorvathOptions options;
  options.prepare = [](const fs::path& work) { writeFile(work / "run.json", "earlier\n"); };
  std::vector<std::string> words = tenParticles;
  // The added pair asks for zero blocks, which ends in exit status 1. The earlier record must
  // survive, so the refusal has to come before the folder is cleared for a new run.
  words.insert(words.end(), {"@cycles", "0"});
  runMorvath(run, words, options);
  EXPECT_EQ(run.process.exitStatus, 1);
  EXPECT_EQ(run.file("run.json"), "earlier\n");
}

TEST(DrawnSeed, RunsStartedTogetherDifferAndTheAnnouncedSeedRepeatsEach) {
  constexpr std::size_t runs = 3;
  std::vector<MorvathRun> started(runs);
  std::vector<testing_support::StartedProcess> processes;
  // Every process is started before the first is waited for. Finishing each one inside this loop
  // would spread the runs out in time, and a seed that depended on the moment of starting could
  // then differ by that alone.
  for (MorvathRun& run : started)
    processes.push_back(startMorvath(run, tenParticlesUnseeded));
  // processes[i] belongs to started[i], since both follow the order of starting.
  for (std::size_t i = 0; i < runs; ++i)
    started[i].process = testing_support::finishProcess(processes[i]);
  std::vector<long> seeds;
  for (const MorvathRun& run : started) {
    ASSERT_EQ(run.process.exitStatus, 0) << run.process.err;
    const long seed = announcedSeed(run.process.err);
    // A negative value ends the test here, before it is compared with the record.
    ASSERT_GE(seed, 0) << run.process.err;
    EXPECT_EQ(recordOf(run)["seed"],
              nlohmann::json({{"value", seed}, {"drawn", true}, {"repeatable", true}}));
    // Drawn where mt19937 tells the run's 2000 consecutive seeds apart (its low 32 bits).
    EXPECT_LE(seed, (1L << 32) - 2000);
    EXPECT_EQ(recordOf(run)["parameters"]["RandomSeed"], seed);
    seeds.push_back(seed);
  }
  EXPECT_NE(seeds[0], seeds[1]);
  EXPECT_NE(seeds[1], seeds[2]);
  // Different seeds must also show in the results, not just in the record.
  EXPECT_NE(started[0].file("et.dat"), started[1].file("et.dat"));

  const MorvathRun& first = started[0];
  MorvathRun replay;
  std::vector<std::string> words = tenParticlesUnseeded;
  // The announced seed is now given as a word, which has to reproduce the first run's files
  // exactly.
  words.insert(words.end(), {"@RandomSeed", std::to_string(seeds[0])});
  runMorvath(replay, words);
  ASSERT_EQ(replay.process.exitStatus, 0) << replay.process.err;
  EXPECT_EQ(replay.file("et.dat"), first.file("et.dat"));
  EXPECT_EQ(replay.file("energy_distribution.dat"), first.file("energy_distribution.dat"));
  // Standard output differs only by the warning of the missing seed.
  EXPECT_EQ("\n\tWarning: random seed number.\n" + replay.process.out, first.process.out);
}

// mt19937 keeps a seed's low 32 bits: a seed beyond them gives the run of a smaller one, which
// the record names, and standard error says so. Philox takes the whole seed.
TEST(RunRecord, NamesTheSeedThatTheGeneratorUses) {
  // The large seeds are 2^32 + 7 = 4294967303 and 2 * 2^32 + 7 = 8589934599. Their low 32 bits are
  // both 7, which is the value recorded unless the generator takes the whole seed.
  const struct {
    const char* generator;
    const char* given;
    long recorded;
    bool warned;
  } cases[] = {
      {"mt19937", "4294967303", 7, true},
      {"mt19937", "7", 7, false},
      {"taus2", "8589934599", 7, true},
      {"philox", "4294967303", 4294967303, false},
  };
  std::vector<std::string> seedSeven = tenParticlesUnseeded;
  seedSeven.insert(seedSeven.end(), {"@RandomSeed", "7"});
  MorvathRun plain;
  // This run names no generator and serves as the reference for the mt19937 cases below.
  runMorvath(plain, seedSeven);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.generator) + " " + c.given);
    std::vector<std::string> words = tenParticlesUnseeded;
    words.insert(words.end(), {"@RandomSeed", c.given, "@generator", c.generator});
    MorvathRun run;
    runMorvath(run, words);
    ASSERT_EQ(run.process.exitStatus, 0) << run.process.err;
    EXPECT_EQ(recordOf(run)["seed"]["value"], c.recorded);
    EXPECT_EQ(recordOf(run)["parameters"]["RandomSeed"], c.recorded);
    // Comparing the outcome of the search with the flag checks both ways: the warning is there
    // when the seed was cut and absent when it was not.
    EXPECT_EQ(run.process.err.find(std::string("Morvath: warning: @RandomSeed ") + c.given +
                                   " is beyond the ") != std::string::npos,
              c.warned)
        << run.process.err;
    // The reference run was made with the default generator, so the other generators' trajectories
    // cannot be compared with it.
    if (std::string(c.generator) == "mt19937") {
      EXPECT_EQ(run.file("et.dat"), plain.file("et.dat"));
    }
  }
}

// A run whose seeds pass the largest long draws the later ones: its record says that no words
// repeat it.
TEST(RunRecord, SaysWhenTheSeedsWrapped) {
  // The largest long is 9223372036854775807 and the run takes 2000 consecutive seeds. From
  // ...774807 the last would be ...776806, beyond the limit; from ...773807 it is ...775806, which
  // still fits.
  for (const auto& [seed, repeatable] :
       {std::pair{"9223372036854774807", false}, std::pair{"9223372036854773807", true}}) {
    SCOPED_TRACE(seed);
    std::vector<std::string> words = tenParticlesUnseeded;
    words.insert(words.end(), {"@RandomSeed", seed});
    MorvathRun run;
    runMorvath(run, words);
    ASSERT_EQ(run.process.exitStatus, 0) << run.process.err;
    EXPECT_EQ(recordOf(run)["seed"]["repeatable"], repeatable);
  }
}

// An empty out marks a request for help, whose text is checked by its pieces; otherwise out is the
// whole expected output.
struct Request {
  const char* name;
  std::vector<std::string> words;
  std::string out;
};

std::vector<std::string> acceptedGeneratorLines() {
  std::vector<std::string> lines;
  for (const std::string& name : morvath::acceptedGenerators())
    lines.push_back(name + "\n");
  return lines;
}

TEST(ConventionalRequest, AnsweredOnStandardOutputWithStatusZero) {
  // The expected list follows the order of acceptedGenerators(), one name to a line, so the
  // program must print them in that order too.
  std::string generators;
  for (const std::string& line : acceptedGeneratorLines())
    generators += line;
  const std::vector<Request> requests = {
      {"help", {"--help"}, ""},
      {"short help", {"-h"}, ""},
      {"help among parameters", {"@particles", "3", "--help"}, ""},
      {"version", {"--version"}, versionLine()},
      {"generators", {"--list-generators"}, generators},
  };
  for (const Request& request : requests) {
    SCOPED_TRACE(request.name);
    MorvathRun run;
    runMorvath(run, request.words);
    EXPECT_EQ(run.process.exitStatus, 0);
    EXPECT_EQ(run.process.err, "");
    if (request.out.empty()) {
      // rfind with position 0 can match just at the start, so this tests how the text begins.
      EXPECT_EQ(run.process.out.rfind("morvath: Monte Carlo simulation", 0), 0u) << run.process.out;
      EXPECT_NE(run.process.out.find("@equilibration"), std::string::npos);
      EXPECT_NE(run.process.out.find("@f FILE"), std::string::npos);
      EXPECT_NE(run.process.out.find("GSL_RNG_TYPE"), std::string::npos);
    } else {
      EXPECT_EQ(run.process.out, request.out);
    }
    // A request is answered without running the simulation, so no trajectory is left in the
    // folder.
    EXPECT_FALSE(run.has("et.dat"));
  }
  // "morvath 1.x.y", then a blank and git's description when built from a checkout.
  const std::string line = versionLine();
  // "morvath " takes eight characters, so the number starts at index 8 and ends at the next blank
  // or newline: "morvath 1.4.2 abc" gives "1.4.2".
  const std::string number = line.substr(0, line.find_first_of(" \n", 8)).substr(8);
  EXPECT_EQ(line.rfind("morvath 1.", 0), 0u) << line;
  EXPECT_EQ(std::count(number.begin(), number.end(), '.'), 2) << line;
  EXPECT_EQ(number.find_first_not_of("0123456789."), std::string::npos) << line;
  // The first newline is also the last character, so the version is a single line.
  EXPECT_EQ(line.find('\n'), line.size() - 1) << line;
}

// The rows "| `@name` | meaning |" of the README's table of parameters, backticks left out.
std::vector<std::pair<std::string, std::string>> readmeParameters() {
  std::istringstream readme(readFile(std::string(MORVATH_SOURCE_DIR) + "/README.md"));
  std::vector<std::pair<std::string, std::string>> rows;
  std::string line;
  while (std::getline(readme, line)) {
    // The header, the rule beneath it and other tables do not start this way and are passed over.
    if (line.rfind("| `@", 0) != 0)
      continue;
    line.erase(std::remove(line.begin(), line.end(), '`'), line.end());
    // "| @cycles | blocks |" has its first " | " at index 9, because the opening bar has no blank
    // before it. The name is then the 7 characters from index 2, and the meaning the 6 from index
    // 12, without the closing " |".
    const std::size_t split = line.find(" | ");
    rows.emplace_back(line.substr(2, split - 2),
                      line.substr(split + 3, line.size() - split - 3 - std::string(" |").size()));
  }
  return rows;
}

// Serves both programs. The binary's path is passed twice, as the file to run and as the first
// argument, and a failed check in here is reported under the caller's trace.
std::string helpOf(const std::string& binary) {
  const testing_support::TempDir dir;
  testing_support::ProcessOptions options;
  options.workDir = dir.path();
  const testing_support::ProcessResult result =
      testing_support::runProcess(binary, {binary, "--help"}, options);
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.err, "");
  return result.out;
}

// --help says what each parameter is in the README's words (the usage text keeps its old ones,
// which scripts may match), what the program writes, an example and where to read more.
TEST(ConventionalRequest, HelpDescribesTheProgramInTheReadmesWords) {
  const std::vector<std::pair<std::string, std::string>> parameters = readmeParameters();
  // Without this count, a table written in another form would give no rows and the loops over the
  // parameters would pass without checking anything.
  ASSERT_EQ(parameters.size(), 7u);
  const struct {
    const char* binary;
    std::vector<std::string> pieces;
  } programs[] = {
      {MORVATH_BINARY,
       {"morvath: Monte Carlo simulation of an ideal quantum gas at fixed total energy.\n",
        "\n  et.dat ", "\n  energy_distribution.dat ", "\n  run.json ",
        "\nExample, the default run (params/default.args):\n  morvath @particles 100 @cycles 20 "
        "@MaxEnergy 20 @equilibration 2 @TotEnergy 2000 @RandomSeed 2026\n",
        "\nDocumentation: README.md"}},
      {MORVATH_ANALYSE_BINARY,
       {"morvath-analyse: the physics of a finished morvath run.", "\n  summary.json ",
        "\n  lncount_plot.dat ", "\n  --large-n-curve LOW HIGH SAMPLES\n",
        "\nExample: morvath-analyse runs/default\n", "\nDocumentation: README.md"}},
  };
  for (const auto& program : programs) {
    SCOPED_TRACE(program.binary);
    const std::string help = helpOf(program.binary);
    // A name stands at an indent of two, followed by a blank; its meaning must fill a line of its
    // own at an indent of six, so a shortened or wrapped meaning fails.
    for (const auto& [name, meaning] : parameters)
      EXPECT_NE(help.find("\n  " + name + " "), std::string::npos) << name << " in " << help;
    for (const auto& [name, meaning] : parameters)
      EXPECT_NE(help.find("\n      " + meaning + "\n"), std::string::npos)
          << meaning << " in " << help;
    for (const std::string& piece : program.pieces)
      EXPECT_NE(help.find(piece), std::string::npos) << piece << " in " << help;
    // Not the usage text's words, which say other things than the README.
    for (const char* old : {"number of cycles", "equilibration steps", "Maximum energy"})
      EXPECT_EQ(help.find(old), std::string::npos) << old;
  }
}

TEST(ConventionalRequest, FileNamedLikeARequestIsAFile) {
  MorvathRun run;
  MorvathOptions options;
  // The file holds a complete set of parameters, so the run can succeed if the word after @f is
  // taken as a file name.
  options.prepare = [](const fs::path& work) {
    writeFile(work / "--help", "@particles 3 @cycles 1 @MaxEnergy 5 @equilibration -1 "
                               "@TotEnergy 30 @RandomSeed 0\n");
  };
  runMorvath(run, {"@f", "--help"}, options);
  EXPECT_EQ(run.process.exitStatus, 0) << run.process.err;
  // Help also ends with status 0; the record is what shows that a simulation ran.
  EXPECT_TRUE(run.has("run.json"));
}

// The stored run ThreeHundredParticles, a few tenths of a second: far below the two seconds that
// earn a line by themselves, with trials enough for the clock to be read many times.
const std::vector<std::string> threeHundredParticles{"@particles", "300",  "@cycles",        "2",
                                                     "@MaxEnergy", "10",   "@equilibration", "0",
                                                     "@TotEnergy", "9000", "@RandomSeed",    "77"};

TEST(ProgressLine, ShownOnlyWhenAskedForAndErasedAtTheEnd) {
  struct Case {
    const char* name;
    std::optional<std::string> setting;
    bool shown;
  };
  for (const Case& c : {Case{"forced", "1", true}, Case{"refused", "0", false},
                        Case{"standard error not a terminal", std::nullopt, false}}) {
    SCOPED_TRACE(c.name);
    MorvathRun run;
    runMorvath(run, threeHundredParticles, {{{"MORVATH_PROGRESS", c.setting}}});
    ASSERT_EQ(run.process.exitStatus, 0);
    // Standard output must match the stored run in each case, so drawing the progress line may not
    // disturb it.
    EXPECT_EQ(run.process.out, readFile(expectedDir + "/ThreeHundredParticles/stdout"));
    // The carriage return goes back to the start of the line and the escape sequence clears from
    // there to its end.
    const std::string erase = "\r\033[K";
    if (!c.shown) {
      EXPECT_EQ(run.process.err, "");
      continue;
    }
    // Each drawing: erase, "sweep K of 2000 (P%), R sweeps/s, H:MM:SS elapsed, H:MM:SS left".
    std::size_t at = run.process.err.find(erase + "sweep ");
    ASSERT_NE(at, std::string::npos) << run.process.err;
    // Each search starts where the previous piece was found, which checks their order as well as
    // their presence. The piece with "0:00:" also requires less than a minute elapsed.
    for (const char* piece : {" of 2000 (", "%), ", " sweeps/s, 0:00:", " elapsed, ", " left"}) {
      at = run.process.err.find(piece, at);
      EXPECT_NE(at, std::string::npos) << piece << " in " << run.process.err;
    }
    // The sizes are unsigned, so a shorter text would wrap the subtraction below and make substr
    // throw.
    ASSERT_GE(run.process.err.size(), erase.size());
    // Nothing may follow the last erasure, so the terminal's line is left empty.
    EXPECT_EQ(run.process.err.substr(run.process.err.size() - erase.size()), erase);
  }
}

} // namespace
