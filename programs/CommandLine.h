// morvath's options besides the run's words (-o, --continue, --checkpoint-interval), split from
// them.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace morvath {

// What morvath is told besides the run's parameters: where its files go, whether it continues
// the run there, and how often it checkpoints.
struct RunOptions {
  // The run's folder; empty: the current folder. Created when missing (its parent must exist).
  std::filesystem::path folder;
  // --continue: go on with the run in the folder from its last checkpoint (or, when it is
  // complete and @cycles is larger, extend it).
  bool continues = false;
  // --checkpoint-interval: the least wall time between two checkpoints at block ends.
  double checkpointSeconds = 60;
  // The program's name as the usage text and the argument library show it.
  std::string programName = "morvath";
};

// A command line split into the parameters' words, for the argument library, and the options
// around them. The options are taken out first, so that an option's value is one word whatever
// it holds (a folder's name with blanks is never split by the library's reading of the words).
struct CommandLine {
  std::vector<std::string> words; // without the program's name
  RunOptions options;
};

// Takes "-o FOLDER", "--output FOLDER", "--output=FOLDER", "--continue [FOLDER]" (the folder
// when the next word starts with neither "@" nor "-") and "--checkpoint-interval SECONDS" out of
// argv; the word behind "@f" names a file and is left as it is. An option without its value,
// a folder given twice or an interval that is not a number of seconds (0 or more) is refused
// (velda::Exception from "Morvath").
CommandLine splitCommandLine(int argc, char** argv);

// The program's name and the words as the argument library reads them: argc and argv.
class ArgumentVector {
public:
  ArgumentVector(const std::string& programName, const std::vector<std::string>& words);
  int count() const { return static_cast<int>(texts.size()); }
  char** pointers() { return entries.data(); }

private:
  std::vector<std::string> texts;
  std::vector<char*> entries; // into texts, then a null pointer as argv has
};

} // namespace morvath
