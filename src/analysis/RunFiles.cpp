#include "RunFiles.h"

#include "Exception.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>

namespace morvath::analysis {

const char* const trajectoryFileName = "et.dat";
const char* const distributionFileName = "energy_distribution.dat";

namespace {

// Reads a result file line by line and reports its faults by file and line.
class LineReader {
public:
  LineReader(const std::filesystem::path& file, const std::string& title) : path(file), in(file) {
    if (!in)
      fail("cannot be opened (is the folder the one the run wrote its files into?)");
    std::string header;
    if (!next(header) || header != title)
      fail("line 1: expected the header \"" + title + "\"");
    if (!next(header) || header.rfind('#', 0) != 0)
      fail("line 2: expected the column header, starting with \"#\"");
  }

  bool next(std::string& line) {
    if (!std::getline(in, line))
      return false;
    ++number;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
      line.pop_back();
    return true;
  }

  // Exactly N whole numbers separated by blanks, each fitting an int.
  template <std::size_t N>
  std::array<int, N> numbers(const std::string& line, const char* meaning) const {
    std::array<int, N> values{};
    std::string_view rest(line);
    for (int& value : values) {
      rest.remove_prefix(std::min(rest.find_first_not_of(" \t"), rest.size()));
      const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
      if (error != std::errc() || (end != rest.data() + rest.size() && *end != ' ' && *end != '\t'))
        failHere("expected " + std::to_string(N) + " whole numbers (" + meaning + "), found \"" +
                 line.substr(0, 80) + "\"");
      rest.remove_prefix(static_cast<std::size_t>(end - rest.data()));
    }
    if (rest.find_first_not_of(" \t") != std::string_view::npos)
      failHere("more than " + std::to_string(N) + " numbers (" + meaning + ")");
    return values;
  }

  [[noreturn]] void failHere(const std::string& message) const {
    fail("line " + std::to_string(number) + ": " + message);
  }
  [[noreturn]] void fail(const std::string& message) const {
    throw velda::Exception(path.string(), message);
  }

private:
  std::filesystem::path path;
  std::ifstream in;
  long number = 0;
};

} // namespace

std::vector<SweepRecord> readTrajectory(const std::filesystem::path& file) {
  LineReader reader(file, "#Energy trajectory for ideal quantum gas");
  std::vector<SweepRecord> sweeps;
  std::string line;
  while (reader.next(line)) {
    const auto [sweep, energy, nx, ny, nz] = reader.numbers<5>(line, "sweep, energy, nx, ny, nz");
    if (static_cast<std::size_t>(sweep) != sweeps.size() + 1)
      reader.failHere("sweep " + std::to_string(sweep) + " where sweep " +
                      std::to_string(sweeps.size() + 1) + " should follow");
    if (nx < 1 || ny < 1 || nz < 1)
      reader.failHere("quantum numbers must be at least 1");
    const std::int64_t sum = std::int64_t{nx} * nx + std::int64_t{ny} * ny + std::int64_t{nz} * nz;
    if (sum != energy)
      reader.failHere("energy " + std::to_string(energy) +
                      " is not nx² + ny² + nz² = " + std::to_string(sum));
    sweeps.push_back({energy, nx, ny, nz});
  }
  if (sweeps.empty())
    reader.fail("holds no sweeps");
  return sweeps;
}

std::vector<StateCount> readDistribution(const std::filesystem::path& file) {
  LineReader reader(file, "#Energy distribution for ideal quantum gas");
  std::vector<StateCount> rows;
  std::string line;
  while (reader.next(line)) {
    const auto [energy, count] = reader.numbers<2>(line, "energy, count");
    if (energy < 3)
      reader.failHere("energy " + std::to_string(energy) + " is below the ground state's 3");
    if (count < 1)
      reader.failHere("count " + std::to_string(count) + " of an occupied state is below 1");
    rows.push_back({energy, count});
  }
  return rows;
}

} // namespace morvath::analysis
