#include "RunFiles.h"

#include "Exception.h"
#include "RunFormat.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

namespace morvath::analysis {

namespace {

// The text with control bytes and bytes outside ASCII shown as \xNN, so that an excerpt of a
// damaged file cannot upset the terminal it is printed on.
std::string printable(const std::string& text) {
  std::string shown;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7f) {
      shown += c;
      continue;
    }
    const char* const digits = "0123456789abcdef";
    shown += {'\\', 'x', digits[byte >> 4], digits[byte & 15]};
  }
  return shown;
}

// The number of blanks the text starts with. A plain loop: find_first_not_of searches the set
// of blanks for every character, which made it most of the time a row takes.
std::size_t blanksAtStart(std::string_view text) {
  std::size_t count = 0;
  while (count < text.size() && (text[count] == ' ' || text[count] == '\t'))
    ++count;
  return count;
}

// Reads a result file line by line and reports its faults by file and line.
class LineReader {
public:
  LineReader(const std::filesystem::path& file, const ResultFileFormat& format) : path(file) {
    std::error_code error;
    if (std::filesystem::is_directory(file, error))
      fail("is a folder, not a file of the run");
    in.open(file);
    if (!in)
      fail("cannot be opened (is the folder the one the run wrote its files into?)");
    std::string header;
    if (!next(header)) {
      if (in.bad())
        fail("cannot be read");
      fail("is empty: the run stopped before writing anything");
    }
    if (header != format.title)
      fail(std::string("line 1: expected the header \"") + format.title + "\"");
    if (!next(header) || header.rfind('#', 0) != 0)
      fail("line 2: expected the column header, starting with \"#\"");
  }

  bool next(std::string& line) {
    if (!std::getline(in, line))
      return false;
    ++number;
    unterminated = in.eof(); // the file ends inside this line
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
      rest.remove_prefix(blanksAtStart(rest));
      const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
      if (error != std::errc() || (end != rest.data() + rest.size() && *end != ' ' && *end != '\t'))
        failHere("expected " + std::to_string(N) + " whole numbers (" + meaning + "), found \"" +
                 printable(line.substr(0, 80)) + "\"");
      rest.remove_prefix(static_cast<std::size_t>(end - rest.data()));
    }
    if (blanksAtStart(rest) != rest.size())
      failHere("more than " + std::to_string(N) + " numbers (" + meaning + ")");
    return values;
  }

  // Whether the last line read had no line end: the file was cut off while it was written.
  bool lastLineCut() const { return unterminated; }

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
  bool unterminated = false;
};

} // namespace

TrajectoryRead readTrajectory(const std::filesystem::path& file,
                              const std::function<void(const SweepRecord&)>& onSweep) {
  LineReader reader(file, trajectoryFormat);
  TrajectoryRead read;
  std::string line;
  while (reader.next(line)) {
    if (reader.lastLineCut()) { // a row without its line end: the run ended while writing it
      read.cutOff = true;
      break;
    }
    const auto [sweep, energy, nx, ny, nz] = reader.numbers<5>(line, "sweep, energy, nx, ny, nz");
    if (sweep != read.sweeps + 1)
      reader.failHere("sweep " + std::to_string(sweep) + " where sweep " +
                      std::to_string(read.sweeps + 1) + " should follow");
    if (nx < 1 || ny < 1 || nz < 1)
      reader.failHere("quantum numbers must be at least 1");
    const std::int64_t sum = std::int64_t{nx} * nx + std::int64_t{ny} * ny + std::int64_t{nz} * nz;
    if (sum != energy)
      reader.failHere("energy " + std::to_string(energy) +
                      " is not nx² + ny² + nz² = " + std::to_string(sum));
    onSweep({energy, nx, ny, nz});
    ++read.sweeps;
  }
  if (read.sweeps == 0)
    reader.fail(read.cutOff ? "holds no whole row: the run was cut off while writing its first"
                            : "holds no sweeps: the run stopped before its first rows");
  return read;
}

std::vector<StateCount> readDistribution(const std::filesystem::path& file) {
  LineReader reader(file, distributionFormat);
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
