// morvath-analyse on a folder that holds a run's record: the folder alone is enough, words that
// contradict the record are refused, and a folder without a record (an older build's run) still
// needs its words.
#include "LargeN.h"
#include "Process.h"
#include "RunPath.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testing_support::ProcessResult;
using testing_support::readFile;
using testing_support::TempDir;

// In order these are 4 particles, 3 cycles, MaxEnergy 5, equilibration 0, TotEnergy 30 and
// RandomSeed 1. The expected messages and figures below are worked out from them, so a change here
// has to be carried into those texts too.
const std::vector<std::string> runOfFour = runWords(4, 3, 5, 0, 30, 1);

// GoogleTest builds a new fixture for each test, so every test starts from its own finished run
// and may delete or overwrite files in it without touching the others.
class RecordedRun : public ::testing::Test {
protected:
  // Only the simulation runs here, not the analysis, so no summary.json has been asked for yet;
  // the refusal tests rely on that. A failed ASSERT in SetUp keeps the test body from running on a
  // folder without a run.
  void SetUp() override {
    folder = dir.path() / "run";
    ASSERT_EQ(runSimulation(folder, runOfFour).exitStatus, 0);
  }
  // Reads the file anew at each call, so it shows what the latest analysis wrote.
  nlohmann::json summary() const {
    return nlohmann::json::parse(readFile(folder / "summary.json"));
  }
  // Also read from disk each time: a test that overwrites run.json has to take its copy
  // beforehand.
  nlohmann::json record() const { return nlohmann::json::parse(readFile(folder / "run.json")); }

  TempDir dir;
  // Lies directly under dir, which lets a test name it as the relative word "run" when the
  // analysis works in dir.path().
  fs::path folder;
};

TEST_F(RecordedRun, FolderAloneIsEnoughToAnalyse) {
  // The yardstick for the cases below: the same folder analysed with all the run's words, and with
  // the folder itself as the working directory.
  const ProcessResult withWords = runAnalysis(folder, runOfFour);
  ASSERT_EQ(withWords.exitStatus, 0) << withWords.err;
  // Each case pairs the words with the directory they are resolved from: "run" is found from the
  // parent, "." from inside the folder. The agreeing words are just some of the run's parameters;
  // the others have to come from the record.
  const struct {
    const char* name;
    std::vector<std::string> words;
    fs::path workDir;
  } cases[] = {
      {"@RunDir", {"@RunDir", folder.string()}, dir.path()},
      {"bare folder", {folder.string()}, dir.path()},
      {"bare relative folder", {"run"}, dir.path()},
      {"agreeing words",
       {folder.string(), "@TotEnergy", "30", "@RandomSeed", "1", "@generator", "mt19937"},
       dir.path()},
      {"the folder itself", {"."}, folder},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this, the summary left by the previous pass could satisfy the check at the end of
    // the loop even if this pass wrote nothing.
    fs::remove(folder / "summary.json");
    const ProcessResult alone = runAnalysis(c.workDir, c.words);
    EXPECT_EQ(alone.exitStatus, 0) << alone.err;
    EXPECT_EQ(alone.err, "");
    // The same figures: only the paths of the files written may differ.
    EXPECT_EQ(alone.out.substr(0, alone.out.find("Plot data:")),
              withWords.out.substr(0, withWords.out.find("Plot data:")));
    // The whole object is compared, so an added or dropped key fails as well. The version and the
    // wall time depend on the build and the run, hence they are taken from the record instead of
    // being spelled out.
    EXPECT_EQ(summary()["run"], nlohmann::json({{"seed", 1},
                                                {"generator", "mt19937"},
                                                {"version", record()["version"]},
                                                {"record_schema_version", 2},
                                                {"partial", false},
                                                {"blocks_planned", 3},
                                                {"wall_seconds", record()["wall_seconds"]}}));
  }
}

TEST_F(RecordedRun, WordsThatContradictTheRecordAreRefused) {
  const std::string recordFile = (folder / "run.json").string();
  // Every case changes a single value of runOfFour or the generator, and err holds just the middle
  // of the message; the loop adds the program's name and the record's path around it.
  const struct {
    std::vector<std::string> words;
    std::string err;
  } cases[] = {
      {{"@TotEnergy", "25"}, "@TotEnergy 25 disagrees with 30"},
      {{"@particles", "5"}, "@particles 5 disagrees with 4"},
      {{"@cycles", "2"}, "@cycles 2 disagrees with 3"},
      {{"@equilibration", "1"}, "@equilibration 1 disagrees with 0"},
      {{"@MaxEnergy", "6"}, "@MaxEnergy 6 disagrees with 5"},
      {{"@RandomSeed", "2"}, "@RandomSeed 2 disagrees with 1"},
      {{"@generator", "philox"}, "@generator philox disagrees with mt19937"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.err);
    std::vector<std::string> words{"@RunDir", folder.string()};
    words.insert(words.end(), c.words.begin(), c.words.end());
    const ProcessResult result = runAnalysis(dir.path(), words);
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.out, "");
    // Comparing all of standard error, not a part of it, also proves that the refusal is one line
    // and that no usage text comes with it.
    EXPECT_EQ(result.err, "morvath-analyse: " + c.err + " in " + recordFile + "\n");
    // SetUp made no summary, so finding one here would mean that the analysis had written before
    // it compared the words with the record.
    EXPECT_FALSE(fs::exists(folder / "summary.json"));
  }
}

TEST_F(RecordedRun, FolderWithoutRecordNeedsTheWords) {
  fs::remove(folder / "run.json");
  // The run's other files are still there, which is why the complaint is about a parameter and
  // not, as for an empty folder, that there is no run.
  const ProcessResult alone = runAnalysis(dir.path(), {folder.string()});
  EXPECT_EQ(alone.exitStatus, 1);
  EXPECT_EQ(alone.err, "morvath-analyse: no value for @particles (give the run's parameters, "
                       "e.g. @f file)\n");
  std::vector<std::string> words = runOfFour;
  words.insert(words.end(), {"@RunDir", folder.string()});
  const ProcessResult withWords = runAnalysis(dir.path(), words);
  EXPECT_EQ(withWords.exitStatus, 0) << withWords.err;
  // The seed is null although runOfFour contains @RandomSeed 1: without a record the summary does
  // not vouch for a seed that was merely given as a word.
  EXPECT_TRUE(summary()["run"]["seed"].is_null());
  EXPECT_TRUE(summary()["run"]["record_schema_version"].is_null());
}

// A folder that holds no run is named as what it is, not as a run without its parameters.
TEST(NoRunFolder, SaysWhatTheFolderIs) {
  const TempDir dir;
  // "empty" and "file.txt" exist while "missing" is deliberately never created; the cases name all
  // three relative to dir.path().
  fs::create_directory(dir.path() / "empty");
  testing_support::writeFile(dir.path() / "file.txt", "not a folder\n");
  const struct {
    const char* name;
    std::vector<std::string> words;
    std::string err;
  } cases[] = {
      {"missing folder",
       {"missing"},
       "morvath-analyse: cannot read the folder missing: No such file or directory\n"},
      {"missing folder with words",
       {"@RunDir", "missing", "@particles", "4"},
       "morvath-analyse: cannot read the folder missing: No such file or directory\n"},
      {"empty folder",
       {"empty"},
       "morvath-analyse: empty holds no run: neither run.json nor et.dat (run morvath there "
       "first)\n"},
      {"empty folder with the run's words",
       [] {
         // Works on a copy, since runOfFour is shared and const. Even a complete set of parameters
         // must not turn an empty folder into a run.
         std::vector<std::string> words = runOfFour;
         words.insert(words.end(), {"@RunDir", "empty"});
         return words;
       }(),
       "morvath-analyse: empty holds no run: neither run.json nor et.dat (run morvath there "
       "first)\n"},
      {"a file",
       {"file.txt"},
       "morvath-analyse: file.txt is not a folder (give a run's folder, or @RunDir FOLDER)\n"},
      // An option is not a folder: the grammar says what it is.
      {"option",
       {"--particles", "4"},
       "'--particles' is not a parameter; parameters are written "
       "@name value; did you mean @particles?\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ProcessResult result = runAnalysis(dir.path(), c.words);
    EXPECT_EQ(result.exitStatus, 1);
    // The usage text comes before the option's line: the last line says what is wrong.
    const std::size_t lineStart = result.err.rfind('\n', result.err.size() - 2);
    // The search started at size - 2 to step over the closing line end. For "usage\nwrong\n" it
    // finds the first '\n' and leaves "wrong\n"; for a single line it finds none and the whole
    // text is kept. Empty output makes size - 2 wrap to a huge position, which rfind accepts, so
    // the comparison below simply fails.
    const std::string lastLine =
        lineStart == std::string::npos ? result.err : result.err.substr(lineStart + 1);
    EXPECT_EQ(lastLine, c.err) << result.err;
    EXPECT_EQ(result.out, "");
  }
  // Two of the cases point at this folder, and neither may leave a file in it.
  EXPECT_TRUE(fs::is_empty(dir.path() / "empty"));
}

// A record of schema 1, as builds before checkpoints wrote them, is read as before.
TEST_F(RecordedRun, RecordOfTheFirstSchemaIsRead) {
  // The older record is made from the current one, so it still describes the files beside it; only
  // the four fields erased below and the schema number differ.
  nlohmann::json older = record();
  for (const char* field : {"run_id", "blocks_done", "state", "continue_command"})
    older.erase(field);
  older["schema_version"] = 1;
  testing_support::writeFile(folder / "run.json", older.dump(2));
  const ProcessResult result = runAnalysis(dir.path(), {folder.string()});
  EXPECT_EQ(result.exitStatus, 0) << result.err;
  // The summary reports the schema of the record that was read, 1, not the 2 that the simulation
  // writes now.
  EXPECT_EQ(summary()["run"]["record_schema_version"], 1);
  EXPECT_EQ(summary()["run"]["partial"], false);
}

TEST_F(RecordedRun, RecordThatCannotBeReadIsRefused) {
  // The last two texts both lack the run's parameters, yet get different answers: schema 3 lies
  // outside 1 to 2 and is refused for its number, not for the fields it lacks.
  const struct {
    const char* name;
    std::string text;
    std::string says;
  } cases[] = {
      {"not JSON", "{", "run.json: is not a run record"},
      {"field missing", R"({"schema_version": 1})", "run.json: is not a run record"},
      {"later schema", R"({"schema_version": 3})",
       "run.json: schema_version 3 is not one this build reads (1 to 2)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing_support::writeFile(folder / "run.json", c.text);
    const ProcessResult result = runAnalysis(dir.path(), {folder.string()});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
    // True when the first line end is also the last character, so the message is exactly one line.
    // Empty output would pass too, as npos equals size - 1 wrapped around; the check above for the
    // expected text rules that out.
    EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << result.err;
  }
}

// A record is believed only when it is the record of the files beside it, and every number in
// it is one morvath takes: a record copied from another run, numbers that a 32-bit or signed
// reading would wrap, figures that contradict each other are each refused in one line, before
// anything is written.
TEST_F(RecordedRun, RecordNotOfItsFilesIsRefused) {
  // Differs from the fixture's run only in its total energy, 40 instead of 30, so its record is
  // well formed but belongs to other files.
  const fs::path other = dir.path() / "other";
  ASSERT_EQ(runSimulation(other, runWords(4, 3, 5, 0, 40, 1)).exitStatus, 0);
  // Same parameters and seed as the fixture's run; only the generator differs.
  const fs::path philox = dir.path() / "philox";
  std::vector<std::string> philoxWords = runOfFour;
  philoxWords.insert(philoxWords.end(), {"@generator", "philox"});
  ASSERT_EQ(runSimulation(philox, philoxWords).exitStatus, 0);
  // Kept in memory because the loop overwrites run.json; the edits start from it and the end of
  // the test restores it.
  const nlohmann::json own = record();
  // Each call edits a fresh copy, so a case carries its own change alone and none from the cases
  // before it.
  const auto edited = [&own](const std::function<void(nlohmann::json&)>& edit) {
    nlohmann::json changed = own;
    edit(changed);
    return changed.dump();
  };
  // The large numbers would look harmless if wrapped: 4294967306 is 2^32 + 10, 4294967396 is 2^32
  // + 100, and the seed is 2^64 + 5. No built-in integer holds that seed, so its record is written
  // as text, and the JSON library reads it as a floating-point number, as the message shows. The
  // counts follow from the run: 3 cycles make 3000 sweeps, and 3 trials for each of 4 particles
  // make 12 moves a sweep, 36000 in all, so 36001 is one too many.
  const struct {
    const char* name;
    std::string text;
    std::string says;
  } cases[] = {
      // "FILE: N bytes with CRC-32 C, but run.json beside it records ..."
      {"another run's record", readFile(other / "run.json"), "beside it records"},
      {"a philox record over an mt19937 run", readFile(philox / "run.json"), "beside it records"},
      {"particles beyond 32 bits",
       edited([](auto& r) { r["parameters"]["particles"] = 4294967306; }),
       "parameters.particles: 4294967306 is not a whole number from 1 to 2147483647"},
      {"TotEnergy beyond 32 bits",
       edited([](auto& r) { r["parameters"]["TotEnergy"] = 4294967396; }),
       "parameters.TotEnergy: 4294967396 is not a whole number"},
      {"TotEnergy not whole", edited([](auto& r) { r["parameters"]["TotEnergy"] = 1e30; }),
       "parameters.TotEnergy: 1e+30 is not a whole number"},
      {"seed beyond 64 bits",
       R"({"schema_version": 1, "version": "", "parameters": {"particles": 4, "cycles": 3, "equilibration": 0, "MaxEnergy": 5, "TotEnergy": 30, "RandomSeed": 18446744073709551621}})",
       "parameters.RandomSeed: 1.8446744073709552e+19 is not a whole number from 0 to "
       "9223372036854775807"},
      {"seed twice, differently", edited([](auto& r) { r["seed"]["value"] = 2; }),
       "seed.value: differs from parameters.RandomSeed"},
      {"completed, but sweeps missing", edited([](auto& r) { r["sweeps_written"] = 2999; }),
       "completed: true, but 2999 of the 3000 sweeps"},
      {"not completed, but every sweep written", edited([](auto& r) { r["completed"] = false; }),
       "completed: false, but 3000 of the 3000"},
      {"more moves than a sweep makes", edited([](auto& r) { r["moves"]["attempted"] = 36001; }),
       "moves.attempted: 36001"},
      {"a generator name with a line end",
       edited([](auto& r) { r["generator"] = "mt19937\n@cycles 1"; }),
       R"(generator: "mt19937\n@cycles 1" is not the name of a generator)"},
      {"schema_version as text", edited([](auto& r) { r["schema_version"] = "1"; }),
       R"(schema_version: "1" is not a whole number)"},
      {"a histogram changed since",
       edited([](auto& r) { r["contents"]["energy_distribution.dat"]["crc32"] = "00000000"; }),
       "energy_distribution.dat: 504 bytes with CRC-32 "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Just the record is replaced; the data files stay those of the fixture's run, so each refusal
    // is due to the record's text.
    testing_support::writeFile(folder / "run.json", c.text);
    const ProcessResult result = runAnalysis(dir.path(), {folder.string()});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << result.err;
    EXPECT_FALSE(fs::exists(folder / "summary.json"));
  }
  // The counter-check: with its own record back the same folder is analysed, so the refusals came
  // from the edits and left the run's files usable.
  testing_support::writeFile(folder / "run.json", own.dump());
  EXPECT_EQ(runAnalysis(dir.path(), {folder.string()}).exitStatus, 0);
}

// A folder's path is one word, whatever it holds: the argument library's splitting at blanks
// is for the run's own words.
TEST(AnalysedFolder, PathWithBlanksIsOneFolder) {
  const TempDir dir;
  const fs::path folder = dir.path() / "my run";
  ASSERT_EQ(runSimulation(folder, runOfFour).exitStatus, 0);
  // The blank has to survive in each position: as a bare folder, as the value of @RunDir, and
  // after one of the run's own words.
  for (const auto& words :
       {std::vector<std::string>{"my run"}, std::vector<std::string>{"@RunDir", "my run"},
        std::vector<std::string>{"@TotEnergy", "30", "@RunDir", "my run"}}) {
    SCOPED_TRACE(words.back());
    // Makes the check for the file below count for this pass; on the first pass there is nothing
    // to remove, which fs::remove accepts.
    fs::remove(folder / "summary.json");
    const ProcessResult result = runAnalysis(dir.path(), words);
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_TRUE(fs::exists(folder / "summary.json"));
  }
}

TEST(AnalyseRequests, HelpAndVersionOnStandardOutput) {
  const TempDir dir;
  for (const char* word : {"--help", "-h", "--version"}) {
    SCOPED_TRACE(word);
    const ProcessResult result = runAnalysis(dir.path(), {word});
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.err, "");
    // With 0 as its start, rfind can match only at the very beginning, so a result of 0 means
    // "starts with". The std::string makes == compare the text, not two pointers.
    EXPECT_EQ(result.out.rfind(word == std::string("--version") ? "morvath-analyse 1."
                                                                : "morvath-analyse: the physics",
                               0),
              0u)
        << result.out;
  }
}

TEST(AnalyseRequests, LargeNCurveAsCsvOnStandardOutput) {
  const TempDir dir;
  const ProcessResult result = runAnalysis(dir.path(), {"--large-n-curve", "0.5", "10.5", "3"});
  EXPECT_EQ(result.exitStatus, 0) << result.err;
  EXPECT_EQ(result.err, "");
  // The expected text comes from the analysis library called in this process, so the test checks
  // that the program passes its three words on and prints the curve unaltered, not that the
  // curve's values are right.
  std::ostringstream curve;
  morvath::analysis::writeLargeNCurve(curve, morvath::analysis::largeNCurve(0.5, 10.5, 3));
  EXPECT_EQ(result.out, curve.str());
  // Three samples give four lines: one each and one more.
  EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), 4);
  EXPECT_TRUE(fs::is_empty(dir.path())); // no analysis of the folder
}

TEST(AnalyseRequests, CurvesRefuseBadWordsInOneLine) {
  const TempDir dir;
  // Several cases sit right on a limit: low equal to high, 1 sample where 2 are the least, and a
  // total of 15 for 5 particles, which equals their ground state and has to be exceeded. In two
  // cases a valid total of 40 comes before the bad one, so later totals are checked too; 4e1 is
  // refused although it is a way to write 40.
  const struct {
    const char* name;
    std::vector<std::string> words;
    const char* says;
  } cases[] = {
      {"too few words", {"--large-n-curve", "1", "2"}, "takes three words"},
      {"too many words", {"--large-n-curve", "1", "2", "3", "4"}, "takes three words"},
      {"low not a number", {"--large-n-curve", "one", "2", "3"}, "LOW must be a number, not 'one'"},
      {"trailing text", {"--large-n-curve", "1", "2K", "3"}, "HIGH must be a number, not '2K'"},
      {"samples not whole", {"--large-n-curve", "1", "2", "3.5"}, "SAMPLES must be a number"},
      {"empty range", {"--large-n-curve", "2", "2", "3"}, "0 < low < high"},
      {"one sample", {"--large-n-curve", "1", "2", "1"}, "2 to 100000 samples"},
      {"no total energy", {"--finite-n-curve", "5", "3", "0", "12"}, "one TOTENERGY or more"},
      {"total not a number",
       {"--finite-n-curve", "5", "3", "0", "12", "40", "4e1"},
       "TOTENERGY must be a number, not '4e1'"},
      {"total at the ground state",
       {"--finite-n-curve", "5", "3", "0", "12", "40", "15"},
       "above the ground state 15, not 15"},
      {"no particle", {"--finite-n-curve", "0", "3", "0", "12", "40"}, "at least 1 particle"},
      {"no block", {"--finite-n-curve", "5", "0", "0", "12", "40"}, "at least 1 block"},
      {"negative edge", {"--finite-n-curve", "5", "3", "0", "-1", "40"}, "edge (@MaxEnergy)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ProcessResult result = runAnalysis(dir.path(), c.words);
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << result.err;
  }
  // Checked once after the loop, as files left by any of the cases would still be there.
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

} // namespace
