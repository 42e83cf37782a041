/*
 * Separates the words meant for the program itself (output folder, continuing, checkpoint
 * interval) from those meant for the argument store. splitCommandLine goes through the words once,
 * consuming an option's value with it, and refuses bad values with a velda::Exception.
 * ArgumentVector then gives the remaining words the shape of main's argv.
 */
#include "CommandLine.h"

#include "Exception.h"
#include "RunWords.h"

#include <exception>
#include <string>

namespace morvath {
namespace {

constexpr const char* outputPrefix = "--output=";

velda::Exception refusal(const std::string& message) {
  return velda::Exception(simulatorName, message);
}

velda::Exception missingValue(const std::string& option, const char* what, const char* shape) {
  return refusal(option + " needs " + what + ": " + option + " " + shape);
}

bool isOutputOption(const std::string& word) { return word == "-o" || word == "--output"; }

constexpr const char* continueOption = "--continue";
constexpr const char* intervalOption = "--checkpoint-interval";

// Keeps --continue from taking a following parameter or option as its folder.
bool isFolderWord(const std::string& word) {
  return !word.empty() && word.front() != '@' && word.front() != '-';
}

double secondsFrom(const std::string& word) {
  std::size_t end = 0;
  double seconds = -1;
  try {
    seconds = std::stod(word, &end);
  } catch (const std::exception&) {
    end = 0;
  }
  // The whole word must be a number, so "10s" is refused (2 of 3 characters read); the negated
  // comparison also refuses NaN.
  if (end == 0 || end != word.size() || !(seconds >= 0) || seconds > 1e9)
    throw refusal(std::string(intervalOption) + " needs a number of seconds from 0 to 1e9, not '" +
                  word + "'");
  return seconds;
}

void setFolder(RunOptions& options, const std::string& option, const std::string& folder) {
  // An empty folder stands for "not given yet", so a second one is refused even if it is the same.
  if (!options.folder.empty())
    throw refusal("the output folder is given twice (" + option + ")");
  if (folder.empty())
    throw refusal(option + " needs a folder, not an empty word");
  options.folder = folder;
}

} // namespace

CommandLine splitCommandLine(int argc, char** argv) {
  CommandLine line;
  if (argc > 0)
    line.options.programName = argv[0];
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    // The file name travels with its @f, so one that looks like an option is not taken for one.
    if (word == "@f" && i + 1 < argc) {
      line.words.push_back(word);
      line.words.emplace_back(argv[++i]);
    } else if (isOutputOption(word)) {
      if (i + 1 >= argc)
        throw missingValue(word, "a folder", "FOLDER");
      setFolder(line.options, word, argv[++i]);
    } else if (word.rfind(outputPrefix, 0) == 0) {
      setFolder(line.options, "--output", word.substr(std::string(outputPrefix).size()));
    } else if (word == continueOption) {
      line.options.continues = true;
      if (i + 1 < argc && isFolderWord(argv[i + 1]))
        setFolder(line.options, continueOption, argv[++i]);
    } else if (word == intervalOption) {
      if (i + 1 >= argc)
        throw missingValue(word, "a number of seconds", "SECONDS");
      line.options.checkpointSeconds = secondsFrom(argv[++i]);
    } else {
      line.words.push_back(word);
    }
  }
  return line;
}

ArgumentVector::ArgumentVector(const std::string& programName,
                               const std::vector<std::string>& words)
    : texts{programName} {
  // All texts must be in place before their pointers are taken, as growing the vector could move
  // them.
  texts.insert(texts.end(), words.begin(), words.end());
  for (std::string& text : texts)
    entries.push_back(text.data());
  entries.push_back(nullptr);
}

} // namespace morvath
