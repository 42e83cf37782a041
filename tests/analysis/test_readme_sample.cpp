// README.md shows what the default run prints and what morvath-analyse says of it. Those samples
// are compared here with a real run of params/default.args, so that they cannot go stale: each
// follows a line "<!-- sample: PROGRAM -->" as a block indented by four blanks. A line of the
// sample that ends in "..." stands for any line that begins with the rest, a line "..." for any
// number of lines; the sample shows the program's first lines (empty lines left out), and what
// comes behind its last line is not compared.
#include "Process.h"
#include "RunPath.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testing_support::readFile;

std::vector<std::string> nonEmptyLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line))
    if (!line.empty())
      lines.push_back(line);
  return lines;
}

// The indented block behind the marker of the program, without its indentation.
std::vector<std::string> sample(const std::string& readme, const std::string& program) {
  const std::string marker = "<!-- sample: " + program + " -->\n";
  const std::size_t at = readme.find(marker);
  if (at == std::string::npos)
    return {};
  std::istringstream in(readme.substr(at + marker.size()));
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() && lines.empty())
      continue;
    if (line.rfind("    ", 0) != 0)
      break;
    lines.push_back(line.substr(4));
  }
  return lines;
}

bool endsWithEllipsis(const std::string& line) {
  return line.size() >= 3 && line.compare(line.size() - 3, 3, "...") == 0;
}

bool lineMatches(const std::string& shown, const std::string& printed) {
  if (!endsWithEllipsis(shown))
    return shown == printed;
  const std::string start = shown.substr(0, shown.size() - 3);
  return printed.compare(0, start.size(), start) == 0;
}

// Whether the printed lines begin as the sample shows; the first difference in `why`.
bool samplesMatch(const std::vector<std::string>& shown, std::size_t s,
                  const std::vector<std::string>& printed, std::size_t p, std::string& why) {
  if (s == shown.size())
    return true;
  if (shown[s] == "...") {
    for (std::size_t next = p; next <= printed.size(); ++next)
      if (samplesMatch(shown, s + 1, printed, next, why))
        return true;
    return false;
  }
  if (p == printed.size() || !lineMatches(shown[s], printed[p])) {
    why = "README shows\n  " + shown[s] + "\nwhere the program printed\n  " +
          (p < printed.size() ? printed[p] : std::string("(nothing more)"));
    return false;
  }
  return samplesMatch(shown, s + 1, printed, p + 1, why);
}

void expectSampleOf(const std::string& program, const std::string& printed) {
  SCOPED_TRACE(program);
  const std::vector<std::string> shown = sample(readFile(MORVATH_README), program);
  ASSERT_FALSE(shown.empty()) << "README.md holds no sample of " << program;
  std::string why;
  EXPECT_TRUE(samplesMatch(shown, 0, nonEmptyLines(printed), 0, why)) << why;
}

TEST(ReadmeSample, IsWhatTheDefaultRunPrints) {
  const testing_support::TempDir dir;
  const std::vector<std::string> words = {"@f", MORVATH_DEFAULT_PARAMETERS};
  const testing_support::ProcessResult simulation = runSimulation(dir.path(), words);
  ASSERT_EQ(simulation.exitStatus, 0) << simulation.err;
  expectSampleOf("morvath", simulation.out);
  const testing_support::ProcessResult analysis = runAnalysis(dir.path(), {"."});
  ASSERT_EQ(analysis.exitStatus, 0) << analysis.err;
  expectSampleOf("morvath-analyse", analysis.out);
}

} // namespace
