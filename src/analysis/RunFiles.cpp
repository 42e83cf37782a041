#include "RunFiles.h"

#include "EnergyBounds.h"
#include "Exception.h"
#include "ResultFile.h"
#include "RunFormat.h"
#include "StateCounts.h"

#include <zstd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <fstream>
#include <limits>
#include <memory>
#include <streambuf>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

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

// The text of a zstd-compressed file, decompressed as it is read: a study keeps a run's
// trajectory as et.dat.zst, tens of times smaller, and a whole one may not fit in memory.
class ZstdBuffer : public std::streambuf {
public:
  ZstdBuffer(const std::filesystem::path& file, std::string name)
      : compressed(ZSTD_DStreamInSize()), text(ZSTD_DStreamOutSize()), path(std::move(name)) {
    source.open(file, std::ios::binary);
    if (!source)
      throw velda::Exception(path, "cannot be opened (is the folder the one the run wrote its "
                                   "files into?)");
  }

protected:
  int_type underflow() override {
    while (gptr() == egptr()) {
      if (input.pos == input.size && !refill())
        return traits_type::eof();
      ZSTD_outBuffer output{text.data(), text.size(), 0};
      const std::size_t result = ZSTD_decompressStream(stream.get(), &output, &input);
      if (ZSTD_isError(result) != 0)
        throw velda::Exception(path,
                               std::string("is not whole zstd data: ") + ZSTD_getErrorName(result));
      frameOpen = result != 0;
      setg(text.data(), text.data(), text.data() + output.pos);
    }
    return traits_type::to_int_type(*gptr());
  }

private:
  // More compressed bytes into the input; false at the end of the file.
  bool refill() {
    source.read(compressed.data(), static_cast<std::streamsize>(compressed.size()));
    if (source.bad())
      throw velda::Exception(path, "cannot be read");
    input = {compressed.data(), static_cast<std::size_t>(source.gcount()), 0};
    if (input.size > 0)
      return true;
    if (frameOpen) // the compressed file ends inside a frame: cut off while it was written
      throw velda::Exception(path, "ends inside its zstd data: the file is cut off");
    return false;
  }

  struct FreeStream {
    void operator()(ZSTD_DStream* opened) const { ZSTD_freeDStream(opened); }
  };
  std::unique_ptr<ZSTD_DStream, FreeStream> stream{ZSTD_createDStream()};
  std::ifstream source;
  std::vector<char> compressed;
  std::vector<char> text;
  ZSTD_inBuffer input{nullptr, 0, 0};
  bool frameOpen = false;
  std::string path;
};

// The file's bytes: decompressed for a name ending in .zst, as they are otherwise.
std::unique_ptr<std::streambuf> openBytes(const std::filesystem::path& file) {
  if (file.extension() == ".zst")
    return std::make_unique<ZstdBuffer>(file, file.string());
  auto plain = std::make_unique<std::filebuf>();
  if (plain->open(file, std::ios::in | std::ios::binary) == nullptr)
    throw velda::Exception(file.string(), "cannot be opened (is the folder the one the run "
                                          "wrote its files into?)");
  return plain;
}

// Reads a result file line by line and reports its faults by file and line.
class LineReader {
public:
  LineReader(const std::filesystem::path& file, const ResultFileFormat& format)
      : path(file), bytes(openDirect(file)), in(bytes.get()) {
    in.exceptions(std::ios::badbit); // the decompressor's faults reach the caller as they are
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

  // Exactly N whole numbers separated by blanks, each fitting a Number.
  template <std::size_t N, typename Number = int>
  std::array<Number, N> numbers(const std::string& line, const char* meaning) const {
    std::array<Number, N> values{};
    std::string_view rest(line);
    for (Number& value : values) {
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
  long lineNumber() const { return number; }

  [[noreturn]] void failHere(const std::string& message) const {
    fail("line " + std::to_string(number) + ": " + message);
  }
  [[noreturn]] void fail(const std::string& message) const {
    throw velda::Exception(path.string(), message);
  }

private:
  static std::unique_ptr<std::streambuf> openDirect(const std::filesystem::path& file) {
    std::error_code error;
    if (std::filesystem::is_directory(file, error))
      throw velda::Exception(file.string(), "is a folder, not a file of the run");
    // Opening a FIFO would wait for a writer, for ever if none comes.
    if (isOtherThanRegularFile(file))
      throw velda::Exception(
          file.string(), "is not a regular file (a FIFO or a device), so not a file a run wrote");
    return openBytes(file);
  }

  std::filesystem::path path;
  std::unique_ptr<std::streambuf> bytes;
  std::istream in;
  long number = 0;
  bool unterminated = false;
};

std::string aboveTheMost(std::int64_t energy, const RunParameters& run) {
  return "energy " + std::to_string(energy) + " is above " +
         std::to_string(mostForParticle0(run.particles, run.totEnergy)) +
         ", the most particle 0 holds at @TotEnergy " + std::to_string(run.totEnergy) +
         " and @particles " + std::to_string(run.particles) +
         " (TotEnergy - 3 (particles - 1) - 1): not a row of a run with these parameters";
}

// The histogram's rows checked once all are read, against the states of each energy inside the
// edge, counted up to the highest energy found. Rows come from line 3 on.
void requireStatesInsideTheEdge(const std::vector<StateCount>& rows, const RunParameters& run,
                                const LineReader& reader) {
  int highest = 0;
  for (const StateCount& row : rows)
    highest = std::max(highest, row.energy);
  const std::vector<std::int64_t> states = stateCounts(highest, run.maxEnergy);
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (states[static_cast<std::size_t>(rows[i].energy)] == 0)
      reader.fail("line " + std::to_string(i + 3) + ": energy " + std::to_string(rows[i].energy) +
                  " is that of no state inside the histogram's edge (every quantum number below "
                  "@MaxEnergy " +
                  std::to_string(run.maxEnergy) + ")");
}

} // namespace

std::filesystem::path storedTrajectory(const std::filesystem::path& file) {
  std::filesystem::path compressed = file;
  compressed += ".zst";
  std::error_code error;
  if (!std::filesystem::exists(file, error) && std::filesystem::exists(compressed, error))
    return compressed;
  return file;
}

std::optional<FileDigest> runFileDigest(const std::filesystem::path& file) {
  const std::filesystem::path stored = storedTrajectory(file);
  std::error_code error;
  if (!std::filesystem::exists(stored, error))
    return std::nullopt;
  if (isOtherThanRegularFile(stored))
    throw velda::Exception(stored.string(), "is not a regular file (a FIFO or a device), so not "
                                            "a file a run wrote");
  return digestOf(file.filename().string(), *openBytes(stored));
}

TrajectoryRead readTrajectory(const std::filesystem::path& file, const RunParameters& run,
                              const std::function<void(const SweepRecord&)>& onSweep,
                              std::int64_t lastSweep) {
  LineReader reader(storedTrajectory(file), trajectoryFormat);
  const std::int64_t most = mostForParticle0(run.particles, run.totEnergy);
  TrajectoryRead read;
  std::string line;
  while (read.sweeps < lastSweep && reader.next(line)) {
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
    if (energy > most)
      reader.failHere(aboveTheMost(energy, run));
    onSweep({energy, nx, ny, nz});
    ++read.sweeps;
  }
  if (read.sweeps == 0)
    reader.fail(read.cutOff ? "holds no whole row: the run was cut off while writing its first"
                            : "holds no sweeps: the run stopped before its first rows");
  return read;
}

std::vector<StateCount> readDistribution(const std::filesystem::path& file,
                                         const RunParameters& run) {
  LineReader reader(file, distributionFormat);
  const std::int64_t most = mostForParticle0(run.particles, run.totEnergy);
  // Beyond it no state lies inside the edge; checked row by row, so that the count of states
  // below stays within the energies of the rows.
  const std::int64_t edgeTop =
      3 * std::int64_t{std::max(run.maxEnergy - 1, 0)} * std::max(run.maxEnergy - 1, 0);
  std::vector<StateCount> rows;
  std::string line;
  while (reader.next(line)) {
    const auto [energy, count] = reader.numbers<2>(line, "energy, count");
    if (energy < 3)
      reader.failHere("energy " + std::to_string(energy) + " is below the ground state's 3");
    if (count < 1)
      reader.failHere("count " + std::to_string(count) + " of an occupied state is below 1");
    if (energy > most)
      reader.failHere(aboveTheMost(energy, run));
    if (energy > edgeTop)
      reader.failHere("energy " + std::to_string(energy) +
                      " lies outside the histogram's edge: below @MaxEnergy " +
                      std::to_string(run.maxEnergy) + " no state has more than " +
                      std::to_string(edgeTop));
    rows.push_back({energy, count});
  }
  requireStatesInsideTheEdge(rows, run, reader);
  return rows;
}

std::vector<BlockCount> readBlockCounts(const std::filesystem::path& file,
                                        const ResultFileFormat& format) {
  LineReader reader(file, format);
  std::vector<BlockCount> rows;
  std::string line;
  while (reader.next(line)) {
    const auto [block, energy, count] =
        reader.numbers<3, std::int64_t>(line, "block, energy, count");
    if (block < 0 || energy < 0 || block > std::numeric_limits<int>::max() ||
        energy > std::numeric_limits<int>::max())
      reader.failHere("block " + std::to_string(block) + " or energy " + std::to_string(energy) +
                      " is not one a run numbers");
    if (count < 1)
      reader.failHere("count " + std::to_string(count) + " of an occupied energy is below 1");
    if (!rows.empty() &&
        (block < rows.back().block || (block == rows.back().block && energy <= rows.back().energy)))
      reader.failHere("block " + std::to_string(block) + ", energy " + std::to_string(energy) +
                      " does not follow block " + std::to_string(rows.back().block) + ", energy " +
                      std::to_string(rows.back().energy) +
                      ": rows go by block, then by rising energy");
    rows.push_back({static_cast<int>(block), static_cast<int>(energy), count});
  }
  if (reader.lastLineCut())
    reader.fail("ends inside a row: it was not written whole");
  return rows;
}

} // namespace morvath::analysis
