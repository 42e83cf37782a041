#include "Arguments.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>

namespace args {

// The private record of a store.
class Arguments_i {
public:
  std::string usageText;
  std::string programName;
  std::set<std::string> knownNames;
};

namespace {

const char* const versionRequest = "@versioninfo";
const char* const fileRequest = "@f";

// Accepted by every program without being declared.
const std::set<std::string> builtInNames{"inQ88", "outQ88", "verb", "develop"};

bool isKnown(const std::string& name, const std::set<std::string>& known) {
  return builtInNames.count(name) > 0 || known.count(name) > 0;
}

bool startsKey(const std::string& word) { return !word.empty() && word.front() == '@'; }

// Edits (insertions, deletions, substitutions) that turn one name into the other, letters
// compared without their case, so that "@Particles" is one edit from "particles".
std::size_t editDistance(const std::string& from, const std::string& to) {
  std::vector<std::size_t> previous(to.size() + 1);
  std::vector<std::size_t> current(to.size() + 1);
  for (std::size_t j = 0; j <= to.size(); ++j)
    previous[j] = j;
  for (std::size_t i = 1; i <= from.size(); ++i) {
    current[0] = i;
    for (std::size_t j = 1; j <= to.size(); ++j) {
      const bool same = std::tolower(static_cast<unsigned char>(from[i - 1])) ==
                        std::tolower(static_cast<unsigned char>(to[j - 1]));
      current[j] =
          std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + (same ? 0 : 1)});
    }
    std::swap(previous, current);
  }
  return previous[to.size()];
}

// The declared name closest to an unknown one, when one is close enough to be a slip of the
// keyboard (at most a third of its letters, and 3, changed); empty otherwise.
std::string closestName(const std::string& unknown, const std::set<std::string>& declared) {
  const std::string* closest = nullptr;
  std::size_t least = std::min<std::size_t>(3, unknown.size() / 3) + 1;
  for (const std::string& name : declared) {
    const std::size_t distance = editDistance(unknown, name);
    if (distance < least) {
      least = distance;
      closest = &name;
    }
  }
  return closest == nullptr ? "" : *closest;
}

// The program's name without its directories, whichever separator the platform used.
std::string shortName(const std::string& programName) {
  return programName.substr(programName.find_last_of("/\\") + 1);
}

// The text with each control character written as \xNN, so that a refused value stays on its
// one line, and a NUL does not end the message early.
std::string printable(const std::string& text) {
  std::string shown;
  for (const char c : text) {
    if (std::iscntrl(static_cast<unsigned char>(c)) == 0) {
      shown += c;
      continue;
    }
    static const char digits[] = "0123456789abcdef";
    const auto byte = static_cast<unsigned char>(c);
    shown += std::string("\\x") + digits[byte >> 4] + digits[byte & 15];
  }
  return shown;
}

// The name a slip of the grammar meant: "--particles", "-p" or "particles=100" without the
// dashes and from the "=" on.
std::string meantName(const std::string& word) {
  const std::size_t first = word.find_first_not_of("-@");
  return first == std::string::npos ? "" : word.substr(first, word.find('=') - first);
}

// The one line behind a usage error's text that says what is wrong with a word that is not a
// parameter: written outside the grammar ("--particles", "@particles=100"), or a name not
// declared; with the declared name it most likely meant.
std::string notAParameter(const std::string& word, const std::set<std::string>& declared) {
  const bool slipOfGrammar = word.empty() || word.front() != '@' || word.size() == 1 ||
                             word.find('=') != std::string::npos;
  const std::string meant = closestName(meantName(word), declared);
  std::string line = "'" + printable(word) + "' is not a parameter";
  if (slipOfGrammar)
    line += "; parameters are written @name value";
  if (!meant.empty())
    return line + "; did you mean @" + meant + "?";
  return slipOfGrammar ? line : line + " (the usage text above lists them)";
}

// A usage error's text with the line that says what is wrong behind it.
std::string withReason(const std::string& text, const std::string& reason) {
  return text + (!text.empty() && text.back() == '\n' ? "" : "\n") + reason;
}

// ": " and the system's reason for the failure just seen (errno), or nothing when it left none.
std::string systemReason() {
  const int error = errno;
  return error == 0 ? "" : std::string(": ") + std::strerror(error);
}

// False after a read error: a directory or a failing device never reaches its end.
bool readToEnd(const std::istream& in) { return in.eof() && !in.bad(); }

// Line phase of the grammar: every line cut at its first "#". Stops at the first failure of
// the stream, so a read error cannot loop; returns whether the stream was read to its end.
bool readLines(std::istream& in, std::string& text) {
  std::string line;
  while (std::getline(in, line))
    text += line.substr(0, line.find('#')) + '\n';
  return readToEnd(in);
}

} // namespace

Argument_List& Argument_List::operator<<(const char* name) {
  declared.insert(name);
  return *this;
}

Arguments::Exception::Exception(std::string text) noexcept
    : velda::Exception("# Usage", std::move(text)) {}

Arguments::Exception::~Exception() noexcept = default;

bool Arguments::inQ88 = false;
bool Arguments::outQ88 = false;

Arguments::Arguments(int argc, char** argv, const Argument_List& names, const std::string& usage)
    : record(std::make_unique<Arguments_i>()) {
  if (argc != 0)
    record->programName = argv[0];
  record->usageText = "\n#\n" + usage;
  record->knownNames = names.names();
  const std::vector<std::string> words =
      argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>();
  // Before the test for a bare command line, so a version request wins over every error.
  checkVersionRequest(words);
  if (argc == 1)
    throw Exception(withReason(record->usageText,
                               "no parameters given: write them as @name value, or @f FILE"));
  std::istringstream commandLine(readFilesAndJoin(words));
  commandLine >> *this;
  applySwitches();
}

Arguments::~Arguments() = default;

void Arguments::checkVersionRequest(const std::vector<std::string>& words) const {
  if (std::find(words.begin(), words.end(), versionRequest) == words.end())
    return;
  throw velda::Exception("VERSION INFORMATION", "\nThis is VELDA++ program \"" +
                                                    shortName(record->programName) +
                                                    "\"\nversion: \nbuilt:   \n");
}

// Reads every argument file at once and returns the remaining words as one text, so that the
// command line is read after all files and wins over them.
std::string Arguments::readFilesAndJoin(const std::vector<std::string>& words) {
  std::string text;
  for (auto word = words.begin(); word != words.end(); ++word) {
    if (*word != fileRequest) {
      text += *word + ' ';
      continue;
    }
    if (++word == words.end())
      throw velda::Exception("Arguments", "Missing file name after @f");
    readFile(*word);
  }
  return text;
}

void Arguments::readFile(const std::string& name) {
  errno = 0;
  std::ifstream file(name);
  if (!file.is_open())
    throw velda::Exception("Arguments", "Could not open file " + name + systemReason());
  file >> *this;
  if (!readToEnd(file))
    throw velda::Exception("Arguments", "Could not read file " + name + systemReason());
}

std::istream& operator>>(std::istream& in, Arguments& store) {
  std::string text;
  if (readLines(in, text))
    store.parse(text);
  return in;
}

// Word phase of the grammar: line ends mean no more than blanks here.
void Arguments::parse(const std::string& text) {
  std::istringstream words(text);
  std::string word;
  if (!(words >> word))
    return;
  if (!startsKey(word))
    throw Exception(withReason(record->usageText, notAParameter(word, record->knownNames)));
  std::string key = startKey(word, "\n#\n# Argument @");
  while (words >> word) {
    if (word == "@help")
      throw Exception(withReason(record->usageText, notAParameter(word, record->knownNames)));
    if (startsKey(word)) {
      closeKey(key);
      key = startKey(word, "\n\nArgument @");
    } else {
      entries.emplace(key, word); // a multimap inserts behind the key's earlier values
    }
  }
  closeKey(key);
}

// A new occurrence of a key replaces everything read for it before.
std::string Arguments::startKey(const std::string& word, const std::string& unknownPrefix) {
  std::string key = word.substr(1);
  entries.erase(key);
  // What is wrong comes last, on a line of its own, behind the text scripts may match.
  if (!isKnown(key, record->knownNames))
    throw Exception(
        withReason(unknownPrefix + key + " not known! Possible arguments: " + record->usageText,
                   notAParameter(word, record->knownNames)));
  return key;
}

// A key given without values still has to be present, with one empty value.
void Arguments::closeKey(const std::string& key) {
  if (entries.find(key) == entries.end())
    entries.emplace(key, std::string());
}

// The switches act on process-wide state and leave the store; "develop" stays for
// underDevelopment.
void Arguments::applySwitches() {
  if (entries.erase("inQ88") > 0)
    inQ88 = true;
  if (entries.erase("outQ88") > 0)
    outQ88 = true;
  const std::string* level = firstValue("verb");
  if (level == nullptr)
    return;
  if (!convert(*level, debug_level)) {
    debug_level = 0; // a failed extraction may have left the largest or smallest int
    throw velda::Exception("Arguments", "@verb has to be numeric!");
  }
  entries.erase("verb");
}

// lower_bound, unlike find, gives the earliest inserted entry of the key.
const std::string* Arguments::firstValue(const std::string& key) const {
  const auto first = entries.lower_bound(key);
  return (first != entries.end() && first->first == key) ? &first->second : nullptr;
}

Arguments::Exception Arguments::invalidValue(const std::string& key, const std::string& value,
                                             const std::string& expected) {
  return Exception("Argument '" + key + "' has an invalid value '" + printable(value) +
                   "': expected " + expected);
}

int Arguments::count(const std::string& key) const {
  const auto range = entries.equal_range(key);
  if (range.first == range.second)
    return -1;
  return static_cast<int>(std::count_if(range.first, range.second,
                                        [](const auto& entry) { return !entry.second.empty(); }));
}

int Arguments::check(const std::string& key, int n) const {
  const int values = count(key);
  if (values < 0 || values < n)
    throw Exception(record->usageText);
  return 0;
}

const std::string& Arguments::operator[](const std::string& key) const {
  const std::string* value = firstValue(key);
  if (value == nullptr)
    throw Exception("\narguments: could not access '" + key + "'\n" + record->usageText);
  return *value;
}

void Arguments::underDevelopment() const {
  if (count("develop") < 0)
    throw velda::Exception(record->programName, "This program is not tested!\nIf you still want to "
                                                "use it add @develop to the arguments.");
}

} // namespace args

namespace args {

std::optional<std::string> requestedOption(int argc, char** argv,
                                           const std::set<std::string>& options) {
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == fileRequest) {
      ++i;
      continue;
    }
    if (options.count(argv[i]) > 0)
      return std::string(argv[i]);
  }
  return std::nullopt;
}

} // namespace args
