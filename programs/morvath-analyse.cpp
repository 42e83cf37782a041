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
    " runs give at each TotEnergy, as CSV>\n"
    "\tor --replay-args FOLDER   <FOLDER's record checked against its files, and the words that"
    " run it again>\n";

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

// The words of a command line, the run's folder taken out whole: the argument library splits a
// value at its blanks, which a folder's path may hold. A bare first word, or the word after
// "@RunDir", is the folder; "@RunDir" in an argument file is read by the library as before.
struct CommandLine {
  std::vector<std::string> words; // the program's name first
  std::optional<std::string> folder;
};

CommandLine takeFolderWord(int argc, char** argv) {
  CommandLine line;
  const std::string runFolderWord = std::string("@") + runFolder;
  for (int i = 0; i < argc; ++i) {
    const std::string word = argv[i];
    // A word that begins with "-" is an option, never a folder (./-x names such a folder), so
    // that the grammar refuses it.
    const bool bareFirst = i == 1 && !word.empty() && word.front() != '@' && word.front() != '-';
    // The name stays, so that the library sees the folder given; its value stays out.
    if (bareFirst) {
      line.folder = word;
      line.words.push_back(runFolderWord);
    } else if (i > 0 && word == runFolderWord) {
      // Without a value (the last word, or a name next) the folder is missing, as ever.
      const bool valued = i + 1 < argc && argv[i + 1][0] != '@';
      line.folder = valued ? argv[++i] : "";
      line.words.push_back(runFolderWord);
    } else {
      line.words.push_back(word);
      if (word == "@f" && i + 1 < argc) // a file's name, whatever it looks like
        line.words.push_back(argv[++i]);
    }
  }
  return line;
}

// The folder named on the command line, else by "@RunDir" in an argument file, else ".".
std::string runFolderOf(const CommandLine& line, const args::Arguments& arguments) {
  if (line.folder) {
    if (line.folder->empty())
      throw refusal(std::string("@") + runFolder + " needs a folder");
    return *line.folder;
  }
  if (arguments.count(runFolder) == 0)
    throw refusal(std::string("@") + runFolder + " needs a folder");
  return arguments.getValue<std::string>(runFolder, false, ".");
}

// The record bound to the files beside it: each file the record binds has the length and
// checksum it records. A file that is missing is left to its reader, which says so.
void requireFilesOfTheRecord(const std::filesystem::path& folder,
                             const morvath::RunRecord& record) {
  for (const morvath::FileDigest& recorded : record.contents) {
    const std::filesystem::path file = folder / recorded.name;
    if (const std::optional<morvath::FileDigest> actual = morvath::analysis::runFileDigest(file))
      morvath::requireRecordedDigest(record, *actual, file.string());
  }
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
  CommandLine line = takeFolderWord(argc, argv);
  std::vector<char*> wordPointers;
  wordPointers.reserve(line.words.size());
  for (std::string& word : line.words)
    wordPointers.push_back(word.data());
  const args::Arguments arguments(static_cast<int>(wordPointers.size()), wordPointers.data(), names,
                                  usageText(argc > 0 ? argv[0] : programName));
  const std::string folder = runFolderOf(line, arguments);
  requireFolder(folder);
  const std::optional<morvath::RunRecord> record = morvath::readRunRecord(folder);
  if (record)
    requireFilesOfTheRecord(folder, *record);
  else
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

const char* const replayOption = "--replay-args";

// The record's words as an argument file, one "@name value" a line: every value a whole
// number or a generator's name, checked as the analysis checks them.
void writeReplayArguments(std::ostream& out, const morvath::RunRecord& record) {
  namespace name = morvath::parameterName;
  const morvath::RunParameters& run = record.run;
  out << "@" << name::particles << " " << run.particles << "\n@" << name::cycles << " "
      << run.cycles << "\n@" << name::maxEnergy << " " << run.maxEnergy << "\n@"
      << name::equilibration << " " << run.equilibration << "\n@" << name::totEnergy << " "
      << run.totEnergy << "\n@" << name::seed << " " << run.seed << "\n@" << name::generator << " "
      << record.generator << "\n";
}

// --replay-args FOLDER: the folder's record checked against its files, and the words that run
// the run again on standard output (scripts/replay.sh). Refused for a run that no words repeat.
bool answeredReplayRequest(int argc, char** argv) {
  if (argc < 2 || std::string(argv[1]) != replayOption)
    return false;
  if (argc != 3)
    throw refusal(std::string(replayOption) + " takes one word: the run's folder");
  const std::filesystem::path folder = argv[2];
  const std::optional<morvath::RunRecord> record = morvath::readRunRecord(folder);
  const std::string recordFile = (folder / morvath::runRecordName).string();
  if (!record)
    throw refusal(recordFile + ": no run record there");
  if (!record->completed)
    throw refusal(recordFile + ": the run did not complete, so there is nothing to compare with");
  if (!record->seedRepeatable)
    throw refusal(recordFile + ": the run's seeds passed the largest seed and were drawn: it "
                               "cannot be repeated");
  requireFilesOfTheRecord(folder, *record);
  writeReplayArguments(std::cout, *record);
  return true;
}

} // namespace

int main(int argc, char** argv) {
  try {
    const morvath::StandardStreams streams(programName);
    if (!answeredRequest(argc, argv) && !answeredCurveRequest(argc, argv) &&
        !answeredReplayRequest(argc, argv))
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
