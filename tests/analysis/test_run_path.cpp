// The path a user takes: simulate the default parameter set in a folder, analyse it there, draw
// the plots, with the commands the run script runs. The folder's name holds a blank and quotes,
// which must reach gnuplot as one plain argument.
#include "Process.h"
#include "RunPath.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <iomanip>
#include <memory>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using testing_support::ProcessResult;
using testing_support::readFile;
using testing_support::TempDir;

const std::vector<std::string> defaultParameters = {"@f", MORVATH_DEFAULT_PARAMETERS};

bool isPng(const fs::path& file) {
  const std::string signature = "\x89PNG\r\n\x1a\n";
  return readFile(file).compare(0, signature.size(), signature) == 0;
}

// The number in "(<number> sigma<rest>", or a negative one when the summary holds no such text.
double sigmas(const std::string& summary, const std::string& rest) {
  const std::size_t end = summary.find(" sigma" + rest);
  const std::size_t start = summary.rfind('(', end);
  if (end == std::string::npos || start == std::string::npos)
    return -1.0;
  return std::stod(summary.substr(start + 1, end - start - 1));
}

// The default run, simulated and analysed once per test process: the suite's tests run it once
// between them, and under CTest, which starts each test in a process of its own, once per test.
class DefaultRun : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    dir = std::make_unique<TempDir>();
    folder = dir->path() / "default run 'one' \"a\"";
    simulation = runSimulation(folder, defaultParameters);
    analysis = runAnalysis(folder, defaultParameters);
  }
  static void TearDownTestSuite() { dir.reset(); }

  static std::unique_ptr<TempDir> dir;
  static fs::path folder;
  static ProcessResult simulation;
  static ProcessResult analysis;
};

std::unique_ptr<TempDir> DefaultRun::dir;
fs::path DefaultRun::folder;
ProcessResult DefaultRun::simulation;
ProcessResult DefaultRun::analysis;

TEST_F(DefaultRun, SummaryShowsTemperaturesThatAgree) {
  ASSERT_EQ(simulation.exitStatus, 0) << simulation.err;
  ASSERT_EQ(analysis.exitStatus, 0) << analysis.err;
  EXPECT_EQ(analysis.err, "");
  for (const char* line :
       {"Temperature implied by TotEnergy and N", "Temperature fitted to the counts per state",
        "Particle 0's mean energy after equilibration", "Histogram against the exact distribution"})
    EXPECT_NE(analysis.out.find(line), std::string::npos) << line << "\n" << analysis.out;
  // "... : 10.672 +- 0.210  (1.8 sigma from 11.060, the same fit to the exact law; ...": the
  // fit agrees with its reference within its error bar, and so does the mean energy with the
  // exact law's, "(1.7 sigma)".
  const double temperatures = sigmas(analysis.out, " from ");
  const double energies = sigmas(analysis.out, ")");
  EXPECT_GE(temperatures, 0.0) << analysis.out;
  EXPECT_LT(temperatures, 3.0) << analysis.out;
  EXPECT_GE(energies, 0.0) << analysis.out;
  EXPECT_LT(energies, 3.0) << analysis.out;
}

// The printed figures, with 3 decimals, are the summary file's ones.
TEST_F(DefaultRun, SummaryFileHoldsThePrintedFiguresAndTheParameters) {
  ASSERT_EQ(analysis.exitStatus, 0) << analysis.err;
  EXPECT_NE(analysis.out.find("\nSummary: ./summary.json\n"), std::string::npos) << analysis.out;
  const nlohmann::json summary = nlohmann::json::parse(readFile(folder / "summary.json"));
  const nlohmann::json parameters = summary.at("parameters"); // params/default.args
  EXPECT_EQ(parameters.at("particles"), 100);
  EXPECT_EQ(parameters.at("TotEnergy"), 2000);
  EXPECT_EQ(parameters.at("cycles"), 20);
  for (const char* pointer :
       {"/temperature/implied", "/temperature/fitted", "/temperature/fitted_error",
        "/particle0_energy/mean", "/particle0_energy/error", "/particle0_energy/tau_int",
        "/demon_energy/mean", "/demon_energy/error", "/demon_energy/reference",
        "/temperature/demon_fitted", "/temperature/demon_fitted_error",
        "/temperature/demon_fit_reference"}) {
    std::ostringstream printed;
    printed << std::fixed << std::setprecision(3)
            << summary.at(nlohmann::json::json_pointer(pointer)).get<double>();
    EXPECT_NE(analysis.out.find(printed.str()), std::string::npos)
        << pointer << " = " << printed.str() << " not in\n"
        << analysis.out;
  }
  const double p = summary.at("histogram_test").at("p_value").get<double>();
  EXPECT_GE(p, 0.0);
  EXPECT_LE(p, 1.0);
}

TEST_F(DefaultRun, PlotsAreWrittenAsPngNextToTheData) {
  ASSERT_EQ(analysis.exitStatus, 0) << analysis.err;
  const std::optional<fs::path> gnuplot = findGnuplot();
  if (!gnuplot)
    GTEST_SKIP() << "gnuplot is not installed (scripts/setup.sh installs gnuplot-nox)";
  for (const std::string name : {"trajectory", "lncount", "demon", "gas"}) {
    const ProcessResult plot = runPlot(*gnuplot, name + ".gp", folder);
    EXPECT_EQ(plot.exitStatus, 0) << name << ": " << plot.err;
    EXPECT_TRUE(isPng(folder / (name + ".png"))) << name;
  }
}

TEST(AnalyseProgram, RefusesFaultyRunsWithOneLine) {
  struct Case {
    const char* what;
    std::vector<std::string> files; // copied from a good run into an empty folder
    std::vector<std::string> extraWords;
    const char* says;
  };
  const std::vector<Case> cases = {
      {"empty", {}, {}, "holds no run: neither run.json nor et.dat"},
      {"nohistogram", {"et.dat"}, {}, "energy_distribution.dat: cannot be opened"},
      {"morecycles", {"et.dat", "energy_distribution.dat"}, {"@cycles", "3"}, "@cycles"},
      {"unnamed", {"et.dat", "energy_distribution.dat"}, {"@RunDir"}, "@RunDir needs"},
      // States up to 2·10^9 inside the edge would take hours to count.
      {"hugeedge",
       {"et.dat", "energy_distribution.dat"},
       {"@MaxEnergy", "100000", "@TotEnergy", "2000000000"},
       "Analysis: @MaxEnergy 100000 holds states of energies up to"},
      {"ninetynine",
       {"et.dat", "energy_distribution.dat"},
       {"@TotEnergy", "12"},
       "leaves the demon nothing"},
  };
  const TempDir dir;
  const fs::path good = dir.path() / "good";
  const std::vector<std::string> words = runWords(4, 2, 5, 0, 30, 1);
  ASSERT_EQ(runSimulation(good, words).exitStatus, 0);
  for (const Case& c : cases) {
    const fs::path folder = dir.path() / c.what;
    fs::create_directories(folder);
    for (const std::string& file : c.files)
      fs::copy_file(good / file, folder / file);
    std::vector<std::string> all = words;
    all.insert(all.end(), {"@RunDir", folder.string()}); // a later "@RunDir" replaces it
    all.insert(all.end(), c.extraWords.begin(), c.extraWords.end());
    const ProcessResult result = runAnalysis(dir.path(), all);
    EXPECT_EQ(result.exitStatus, 1) << c.what;
    EXPECT_EQ(result.out, "") << c.what;
    EXPECT_NE(result.err.find(c.says), std::string::npos) << c.what << ": " << result.err;
    EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << c.what << ": " << result.err;
  }
}

const std::vector<std::string> analysisProducts = {
    "summary.json", "trajectory_plot.dat", "lncount_plot.dat", "demon_plot.dat", "gas_plot.dat"};

// The products of an earlier analysis, left where a new one will look.
void placeEarlierProducts(const fs::path& folder) {
  for (const std::string& name : analysisProducts)
    testing_support::writeFile(folder / name, "from an earlier analysis\n");
}

TEST(AnalyseProgram, AFailedAnalysisLeavesNoneOfItsProducts) {
  // Earlier products stand in the folder; this analysis fails before, while or after it writes
  // its own. None may remain: neither the earlier ones nor this one's first files.
  struct Case {
    const char* what;
    void (*spoil)(const fs::path& folder);
    const char* says;
    bool reportPrinted; // the failure comes after the report
  };
  const std::vector<Case> cases = {
      {"no trajectory", [](const fs::path& folder) { fs::remove(folder / "et.dat"); },
       "et.dat: cannot be opened", false},
      {"first plot file in the way",
       [](const fs::path& folder) { fs::create_directory(folder / "trajectory_plot.dat.tmp"); },
       "trajectory_plot.dat.tmp: Is a directory", true},
      {"gas plot file in the way",
       [](const fs::path& folder) { fs::create_directory(folder / "gas_plot.dat.tmp"); },
       "gas_plot.dat.tmp: Is a directory", true},
      {"summary in the way",
       [](const fs::path& folder) { fs::create_directory(folder / "summary.json.tmp"); },
       "summary.json.tmp: Is a directory", true},
  };
  const std::vector<std::string> words = runWords(4, 3, 5, 0, 30, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TempDir dir;
    ASSERT_EQ(runSimulation(dir.path(), words).exitStatus, 0);
    placeEarlierProducts(dir.path());
    c.spoil(dir.path());
    const ProcessResult result = runAnalysis(dir.path(), words);
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << result.err;
    EXPECT_EQ(result.out.find("Histogram against the exact distribution") != std::string::npos,
              c.reportPrinted)
        << result.out;
    for (const std::string& name : analysisProducts)
      EXPECT_FALSE(fs::exists(fs::symlink_status(dir.path() / name))) << name;
  }
}

TEST(AnalyseProgram, WritesItsProductsWholeAndNeverThroughASymlink) {
  // A symlink under a product's name or its temporary name: the file it points to keeps its
  // text, and the product is a regular file of its own.
  const TempDir dir;
  const std::vector<std::string> words = runWords(4, 3, 5, 0, 30, 1);
  ASSERT_EQ(runSimulation(dir.path(), words).exitStatus, 0);
  std::vector<fs::path> targets;
  for (const std::string& name : analysisProducts)
    for (const std::string& linked : {name, name + ".tmp"}) {
      const fs::path target = dir.path() / ("target of " + linked);
      testing_support::writeFile(target, "not the analyser's\n");
      fs::create_symlink(target, dir.path() / linked);
      targets.push_back(target);
    }
  const ProcessResult result = runAnalysis(dir.path(), words);
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  for (const fs::path& target : targets)
    EXPECT_EQ(readFile(target), "not the analyser's\n") << target;
  for (const std::string& name : analysisProducts) {
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir.path() / name))) << name;
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir.path() / (name + ".tmp")))) << name;
  }
  EXPECT_TRUE(nlohmann::json::accept(readFile(dir.path() / "summary.json")));
}

TEST(AnalyseProgram, AFailedReportIsAFailureOnceTheFilesAreComplete) {
  struct Case {
    const char* what;
    testing_support::Stream output;
  };
  const std::vector<std::string> words = runWords(4, 3, 5, 0, 30, 1);
  for (const Case& c : {Case{"full", testing_support::Stream::full},
                        Case{"closed", testing_support::Stream::closed},
                        Case{"reader gone", testing_support::Stream::pipeWithoutReader}}) {
    SCOPED_TRACE(c.what);
    const TempDir dir;
    ASSERT_EQ(runSimulation(dir.path(), words).exitStatus, 0);
    testing_support::ProcessOptions options;
    options.standardOutput = c.output;
    const ProcessResult result = runAnalysis(dir.path(), words, options);
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.err, "morvath-analyse: could not write the report on standard output\n");
    const nlohmann::json summary = nlohmann::json::parse(readFile(dir.path() / "summary.json"));
    EXPECT_EQ(summary["sweeps"]["analysed"], 3000);
    EXPECT_TRUE(fs::is_regular_file(dir.path() / "trajectory_plot.dat"));
    EXPECT_TRUE(fs::is_regular_file(dir.path() / "lncount_plot.dat"));
  }
}

TEST(AnalyseProgram, SaysWhatItCannotReport) {
  // Runs that once stopped the analysis, or printed a number that means nothing: the summary
  // now reports what it can and names what it cannot.
  struct Case {
    const char* what;
    std::vector<std::string> words;
    std::vector<std::string> says;
  };
  const std::vector<Case> cases = {
      {"one particle: a flat law",
       runWords(1, 3, 8, 0, 30, 1),
       {"Temperature fitted to the counts per state : none: at N = 1"}},
      {"edge 1: no state inside",
       runWords(4, 3, 1, 0, 30, 1),
       {"outside the histogram's edge : 100.00% (2000 of 2000)  Warning",
        "Temperature fitted to the counts per state : none: @MaxEnergy 1 leaves one energy "
        "inside the histogram, which fits no temperature (raise it)",
        "no test: the samples fill only one cell"}},
      {"edge 2: one state inside",
       runWords(4, 3, 2, 0, 30, 1),
       {"none: @MaxEnergy 2 leaves one energy"}},
      {"cold: few energies, all of them fitted",
       runWords(100, 20, 20, 2, 330, 1),
       {"Temperature fitted to the counts per state : 0.", "Hotelling T2 = "}},
      {"hot and short: too few batches of 20 correlation times",
       runWords(2, 3, 100, 1, 5000, 1),
       {"sweeps; no error bar: 1000 sampled sweeps hold 0.8 batches of 20 tau_int, where an "
        "error bar needs 6; run again with @equilibration 2 @cycles 62)",
        "(no error bar to compare with)",
        "Histogram against the exact distribution : no test: 1000 sampled sweeps hold"}},
  };
  for (const Case& c : cases) {
    const TempDir dir;
    ASSERT_EQ(runSimulation(dir.path(), c.words).exitStatus, 0) << c.what;
    const ProcessResult result = runAnalysis(dir.path(), c.words);
    EXPECT_EQ(result.exitStatus, 0) << c.what << ": " << result.err;
    for (const std::string& text : c.says)
      EXPECT_NE(result.out.find(text), std::string::npos) << c.what << ": " << result.out;
    EXPECT_EQ(result.out.find("-0.00%"), std::string::npos) << c.what << ": " << result.out;
  }
}

TEST(AnalyseProgram, AnalysesARunCutOffWhileWritingARow) {
  const TempDir dir;
  const std::vector<std::string> words = runWords(4, 3, 5, 0, 30, 1);
  ASSERT_EQ(runSimulation(dir.path(), words).exitStatus, 0);
  std::string trajectory = readFile(dir.path() / "et.dat");
  trajectory.resize(trajectory.size() - 500 * 76 - 20); // 76 bytes a row
  testing_support::writeFile(dir.path() / "et.dat", trajectory);
  // A run ended while writing leaves neither its histogram nor its record.
  fs::remove(dir.path() / "energy_distribution.dat");
  fs::remove(dir.path() / "run.json");
  const ProcessResult result = runAnalysis(dir.path(), words);
  EXPECT_EQ(result.exitStatus, 0) << result.err;
  EXPECT_NE(result.out.find("the run was cut off: et.dat ends inside the row after sweep 2499 of "
                            "3000; its whole rows are analysed"),
            std::string::npos)
      << result.out;
  EXPECT_NE(result.out.find("(1499 sweeps"), std::string::npos) << result.out;
}

} // namespace
