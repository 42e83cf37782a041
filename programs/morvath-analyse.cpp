// morvath-analyse: the physics of a finished run. Reads the run's "et.dat" and
// "energy_distribution.dat", prints temperatures, particle 0's mean energy and a test of the
// histogram against the exact distribution, and writes the data the plots in plots/ draw and
// the same figures as "summary.json" for scripts. The run's parameters come from its record,
// "run.json"; a folder without one (made by an older build) needs them as words. With
// --large-n-curve or --finite-n-curve it prints instead the curves that the study figures draw:
// the large-N law's against the temperature, and the theory of runs at a given N against their
// total energy.
#include "Exception.h"
#include "FiniteNCurve.h"
#include "FolderAnalysis.h"
#include "LargeN.h"
#include "RunAnalysis.h"
#include "RunFormat.h"
#include "RunWords.h"
#include "StandardStreams.h"
#include "Version.h"

#include <charconv>
#include <filesystem>
#include <iostream>
#include <new>
#include <optional>
#include <string>
#include <vector>

// Verbosity set by the "@verb" switch of the argument library.
int debug_level = 0;

namespace {

const char* const programName = morvath::analysis::analysisProgram;
const char* const runFolder = "RunDir";

velda::Exception refusal(const std::string& message) {
  return velda::Exception(programName, message);
}

// The simulation's names plus the run folder, so that the same "@f" file serves both programs.
args::Argument_List declareParameters() {
  args::Argument_List names = morvath::declareRunParameters();
  names << runFolder;
  return names;
}

const char* const curveOption = "--large-n-curve";
const char* const finiteNOption = "--finite-n-curve";
const std::string curveUsage =
    std::string("\tor ") + curveOption +
    " LOW HIGH SAMPLES   <the large-N law's particle energy and acceptance at SAMPLES"
    " temperatures from LOW to HIGH, as CSV>\n\tor " +
    finiteNOption +
    " PARTICLES CYCLES EQUILIBRATION MAXENERGY TOTENERGY...   <the theory the summaries of such"
    " runs give at each TotEnergy, as CSV>\n";

std::string usageText(const std::string& name) {
  return morvath::analysisUsage(name) + "\t[@" + runFolder + "   <folder holding " +
         morvath::trajectoryFormat.name + " and " + morvath::distributionFormat.name +
         ", default .; its " + morvath::runRecordName +
         " gives the parameters, which words given must agree with>]\n"
         "\t[FOLDER   <the same as @" +
         runFolder + " FOLDER, as the first word>]\n\t[--help | --version]\n" + curveUsage;
}

// What --help prints: what the program does and takes, its files, an example, the documentation.
std::string helpText() {
  return std::string(
             "morvath-analyse: the physics of a finished morvath run. Reads the run's et.dat and\n"
             "energy_distribution.dat (and the demon's and the gas's distributions), prints the\n"
             "temperature implied by TotEnergy and N, the one fitted to the counts per state,\n"
             "particle 0's and the demon's mean energies against the exact theory with error\n"
             "bars from batch means, and tests of the histograms against the exact law.\n"
             "\n"
             "Usage: morvath-analyse [FOLDER] [@name value ...]\n"
             "       morvath-analyse ") +
         curveOption + " LOW HIGH SAMPLES\n       morvath-analyse " + finiteNOption +
         " PARTICLES CYCLES EQUILIBRATION MAXENERGY TOTENERGY...\n"
         "       morvath-analyse --help | --version\n"
         "\n"
         "  FOLDER, or @" +
         runFolder +
         " FOLDER\n"
         "      the run's folder; default: the current one\n"
         "  " +
         curveOption +
         " LOW HIGH SAMPLES\n"
         "      instead of a run: the large-N law's particle energy and acceptance at SAMPLES\n"
         "      temperatures from LOW to HIGH, as CSV on standard output\n"
         "  " +
         finiteNOption +
         " PARTICLES CYCLES EQUILIBRATION MAXENERGY TOTENERGY...\n"
         "      instead of a run: the theory the summaries of such runs give at each TotEnergy,\n"
         "      as CSV on standard output\n"
         "\n"
         "The run's parameters come from its record, run.json; words given must agree with it.\n"
         "A folder without one (an older build's) needs the five required ones as words:\n" +
         morvath::parameterHelp() +
         "\n"
         "Output, beside the run (written whole, or none of them):\n"
         "  summary.json             every figure printed, and the run's parameters\n"
         "  trajectory_plot.dat      for plots/trajectory.gp: energy along the run, running mean\n"
         "  lncount_plot.dat         for plots/lncount.gp: ln(count) per state against energy\n"
         "  demon_plot.dat           for plots/demon.gp: the demon's distribution and its law\n"
         "  gas_plot.dat             for plots/gas.gp: the gas's levels and their law\n"
         "  standard output          the report; an error is one line on standard error and\n"
         "                           exit status 1\n"
         "\n"
         "Example: morvath-analyse runs/default\n"
         "\n"
         "Documentation: README.md (installed as share/doc/morvath/README.md), and in the\n"
         "source docs/validation.md for how the analysis decides what it can give.\n";
}

// A bare folder name as the first word stands for "@RunDir FOLDER"; a word that begins with "-"
// is an option, never a folder (./-x names such a folder), so that the grammar refuses it.
std::vector<std::string> withFolderWord(int argc, char** argv) {
  std::vector<std::string> words(argv, argv + argc);
  if (words.size() > 1 && !words[1].empty() && words[1].front() != '@' && words[1].front() != '-')
    words.insert(words.begin() + 1, std::string("@") + runFolder);
  return words;
}

// A folder that is missing or no folder at all is named as such, not as a run without parameters.
void requireFolder(const std::string& folder) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(folder, error);
  if (error)
    throw refusal("cannot read the folder " + folder + ": " + error.message());
  if (!std::filesystem::is_directory(status))
    throw refusal(folder + " is not a folder (give a run's folder, or @" + runFolder + " FOLDER)");
}

// A folder without a record and without a trajectory holds no run to analyse.
void requireRunFiles(const std::string& folder) {
  std::error_code ignored;
  if (!std::filesystem::exists(std::filesystem::path(folder) / morvath::trajectoryFormat.name,
                               ignored))
    throw refusal(folder + " holds no run: neither " + morvath::runRecordName + " nor " +
                  morvath::trajectoryFormat.name + " (run morvath there first)");
}

void analyse(int argc, char** argv) {
  const args::Argument_List names = declareParameters();
  std::vector<std::string> words = withFolderWord(argc, argv);
  std::vector<char*> wordPointers;
  wordPointers.reserve(words.size());
  for (std::string& word : words)
    wordPointers.push_back(word.data());
  const args::Arguments arguments(static_cast<int>(wordPointers.size()), wordPointers.data(), names,
                                  usageText(argc > 0 ? argv[0] : programName));
  if (arguments.count(runFolder) == 0)
    throw refusal(std::string("@") + runFolder + " needs a folder");
  const std::string folder = arguments.getValue<std::string>(runFolder, false, ".");
  requireFolder(folder);
  const std::optional<morvath::RunRecord> record = morvath::readRunRecord(folder);
  if (!record)
    requireRunFiles(folder);
  const morvath::RunParameters run = morvath::analysisParameters(
      arguments, record, (std::filesystem::path(folder) / morvath::runRecordName).string(),
      programName);
  morvath::analysis::analyseRunFolder(run, folder, record, std::cout);
}

// --help (or -h) and --version, answered on standard output with status 0.
bool answeredRequest(int argc, char** argv) {
  const std::optional<std::string> request =
      args::requestedOption(argc, argv, {"--help", "-h", "--version"});
  if (!request)
    return false;
  if (*request == "--version")
    std::cout << programName << " " << morvath::programVersion() << "\n";
  else
    std::cout << helpText();
  return true;
}

// A whole word of a curve option's as a number of type T, or a refusal naming what it should
// have been.
template <class T> T curveNumber(const char* option, const char* word, const std::string& what) {
  const std::string text(word);
  T value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size())
    throw refusal(std::string(option) + ": " + what + " must be a number, not '" + text + "'");
  return value;
}

// --large-n-curve LOW HIGH SAMPLES: the curve as CSV on standard output.
void writeLargeNRequest(int argc, char** argv) {
  if (argc != 5)
    throw refusal(std::string(curveOption) + " takes three words: LOW HIGH SAMPLES");
  morvath::analysis::writeLargeNCurve(
      std::cout, morvath::analysis::largeNCurve(curveNumber<double>(curveOption, argv[2], "LOW"),
                                                curveNumber<double>(curveOption, argv[3], "HIGH"),
                                                curveNumber<int>(curveOption, argv[4], "SAMPLES")));
}

// --finite-n-curve PARTICLES CYCLES EQUILIBRATION MAXENERGY TOTENERGY...: the theory at each
// total energy as CSV on standard output.
void writeFiniteNRequest(int argc, char** argv) {
  if (argc < 7)
    throw refusal(std::string(finiteNOption) +
                  " takes PARTICLES CYCLES EQUILIBRATION MAXENERGY and one TOTENERGY or more");
  const auto whole = [&](int word, const std::string& what) {
    return curveNumber<int>(finiteNOption, argv[word], what);
  };
  morvath::RunParameters run;
  run.particles = whole(2, "PARTICLES");
  run.cycles = whole(3, "CYCLES");
  run.equilibration = whole(4, "EQUILIBRATION");
  run.maxEnergy = whole(5, "MAXENERGY");
  std::vector<int> totEnergies;
  for (int word = 6; word < argc; ++word)
    totEnergies.push_back(whole(word, "TOTENERGY"));
  morvath::analysis::writeFiniteNCurve(std::cout, run.particles,
                                       morvath::analysis::finiteNCurve(run, totEnergies));
}

// A curve option as the first word: the curve as CSV on standard output, and nothing else.
bool answeredCurveRequest(int argc, char** argv) {
  if (argc < 2)
    return false;
  const std::string option = argv[1];
  if (option == curveOption)
    writeLargeNRequest(argc, argv);
  else if (option == finiteNOption)
    writeFiniteNRequest(argc, argv);
  else
    return false;
  return true;
}

} // namespace

int main(int argc, char** argv) {
  try {
    const morvath::StandardStreams streams(programName);
    if (!answeredRequest(argc, argv) && !answeredCurveRequest(argc, argv))
      analyse(argc, argv);
    // Only now: the files are complete whatever became of the report.
    streams.requireReportWritten();
  } catch (const velda::Exception& error) {
    std::cerr << error.what() << std::endl;
    return 1;
  } catch (const std::bad_alloc&) {
    std::cerr << "morvath-analyse: not enough memory for the analysis" << std::endl;
    return 1;
  }
  return 0;
}
