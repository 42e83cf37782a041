/*
 * Turns a run's state into one block of bytes and back, and keeps two generations of it in the
 * run's folder. The bytes are a header (magic, version, byte order mark), the fields in a fixed
 * order, and a CRC-32 over all before it. Writer appends raw values and Reader takes them off the
 * front in the same order, so each put has its matching get. Decoding checks the header and the
 * CRC before it reads any field; reading a run's checkpoint also compares the run's id and falls
 * back to the previous file when the newest is refused.
 */
#include "Checkpoint.h"

#include "Crc32.h"
#include "Exception.h"
#include "ResultFile.h"
#include "RunFolder.h"
#include "RunWords.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <iostream>
#include <iterator>
#include <type_traits>

namespace morvath {
namespace {

constexpr std::string_view magic = "MORVATHC";
// Written in the machine's order; a file from the other order is refused, not misread.
constexpr std::uint32_t byteOrderMark = 0x01020304;

class Writer {
public:
  // The argument's type decides how many bytes are written, so callers cast where the format needs
  // a fixed width, as with sizes put as 64 bits.
  template <class T> void put(T value) {
    static_assert(std::is_trivially_copyable_v<T>);
    bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
  }
  void putText(const std::string& text) {
    put(static_cast<std::uint32_t>(text.size()));
    bytes += text;
  }
  void putLevels(const MorvathSys::LevelCountList& levels) {
    put(static_cast<std::uint64_t>(levels.size()));
    for (const auto& [level, count] : levels) {
      put(level);
      put(count);
    }
  }
  std::string bytes;
};

class Reader {
public:
  // Both the bytes and the file name are only referred to, so they must outlive the reader.
  Reader(std::string_view from, const std::string& file) : rest(from), name(file) {}
  template <class T> T get() {
    T value;
    std::memcpy(&value, take(sizeof value).data(), sizeof value);
    return value;
  }
  std::string getText() { return std::string(take(get<std::uint32_t>())); }
  // A count of entries of `size` bytes each, which the rest must hold.
  std::size_t getCount(std::size_t size) {
    const auto count = get<std::uint64_t>();
    // Dividing avoids the overflow that count * size could have, and a false count is refused
    // before memory is set aside for it. With 40 bytes left and entries of 16, a count of 2 passes
    // and 3 is refused.
    if (count > rest.size() / size)
      fail("is cut off");
    return static_cast<std::size_t>(count);
  }
  MorvathSys::LevelCountList getLevels() {
    MorvathSys::LevelCountList levels(getCount(2 * sizeof(std::int64_t)));
    for (auto& [level, count] : levels) {
      level = get<std::int64_t>();
      count = get<std::int64_t>();
    }
    return levels;
  }
  std::string_view take(std::size_t size) {
    if (size > rest.size())
      fail("is cut off");
    // The view points into the bytes being read; nothing is copied here.
    const std::string_view taken = rest.substr(0, size);
    rest.remove_prefix(size);
    return taken;
  }
  bool done() const { return rest.empty(); }
  [[noreturn]] void fail(const std::string& reason) const { throw velda::Exception(name, reason); }

private:
  std::string_view rest;
  const std::string& name;
};

// The numbers in the fewest bytes that hold the largest (1, 2 or 4): a gas's numbers are small,
// and 10^6 particles then take 3 MB instead of 12.
std::uint8_t widthFor(const std::vector<int>& numbers) {
  // Starting from 0 gives an empty list a width of 1. Negative numbers would not widen the result,
  // so the list must hold none. A largest number of 255 takes 1 byte, 256 takes 2 and 65536 takes
  // 4.
  int largest = 0;
  for (const int n : numbers)
    largest = std::max(largest, n);
  return largest < (1 << 8) ? 1 : largest < (1 << 16) ? 2 : 4;
}

void putNumbers(Writer& out, const std::vector<int>& numbers) {
  const std::uint8_t width = widthFor(numbers);
  out.put(width);
  out.put(static_cast<std::uint64_t>(numbers.size()));
  const std::size_t start = out.bytes.size();
  // Grows the buffer once for all the numbers, then fills it through a pointer that stays valid
  // because nothing is appended meanwhile.
  out.bytes.resize(start + numbers.size() * width);
  char* at = out.bytes.data() + start;
  for (const int n : numbers) {
    std::memcpy(at, &n, width); // the low bytes first: the machine is little-endian
    at += width;
  }
}

std::vector<int> getNumbers(Reader& in) {
  const auto width = in.get<std::uint8_t>();
  if (width != 1 && width != 2 && width != 4)
    in.fail("is damaged: a width of numbers of " + std::to_string(width) + " bytes");
  std::vector<int> numbers(in.getCount(width));
  const std::string_view bytes = in.take(numbers.size() * width);
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    // A narrow copy sets only the low bytes, so the others must be zero beforehand: with a width
    // of 2, the bytes 0x2C 0x01 give 0x012C, which is 300.
    std::uint32_t n = 0;
    std::memcpy(&n, bytes.data() + i * width, width);
    numbers[i] = static_cast<int>(n);
  }
  return numbers;
}

// The order and widths here are the format: getGas reads the same fields in the same order, so the
// two must change together.
void putGas(Writer& out, const MorvathSys::State& gas) {
  out.put(gas.energySys);
  out.put(gas.attemptedMoves);
  out.put(gas.acceptedMoves);
  out.put(gas.samplingOccasions);
  putNumbers(out, gas.numbers);
  out.put(static_cast<std::uint64_t>(gas.histogram.size()));
  for (const MorvathSys::HistogramCell& cell : gas.histogram) {
    for (const int n : cell.state)
      out.put(static_cast<std::int32_t>(n));
    out.put(cell.count);
  }
  out.putLevels(gas.levels.demon);
  out.putLevels(gas.levels.gas);
}

MorvathSys::State getGas(Reader& in) {
  MorvathSys::State gas;
  gas.energySys = in.get<std::int32_t>();
  gas.attemptedMoves = in.get<std::int64_t>();
  gas.acceptedMoves = in.get<std::int64_t>();
  gas.samplingOccasions = in.get<std::int64_t>();
  gas.numbers = getNumbers(in);
  // A cell takes 3 * 4 + 8 = 20 bytes, field by field as putGas writes it, without any padding of
  // the struct.
  gas.histogram.resize(in.getCount(3 * sizeof(std::int32_t) + sizeof(std::int64_t)));
  for (MorvathSys::HistogramCell& cell : gas.histogram) {
    for (int& n : cell.state)
      n = in.get<std::int32_t>();
    cell.count = in.get<std::int64_t>();
  }
  gas.levels.demon = in.getLevels();
  gas.levels.gas = in.getLevels();
  return gas;
}

std::optional<std::string> fileText(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  // A file that cannot be opened counts as absent, whatever the cause.
  if (!in.is_open())
    return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

Checkpoint checkpointOfRun(const std::string& text, const std::string& name,
                           const std::string& runId) {
  Checkpoint checkpoint = decodeCheckpoint(text, name);
  if (checkpoint.runId != runId)
    throw velda::Exception(name, "belongs to run " + checkpoint.runId + ", not to run " + runId +
                                     " of the record beside it");
  return checkpoint;
}

} // namespace

RowsDigest digestOf(std::string_view rows) { return {rows.size(), crc32Of(rows)}; }

std::string encodeCheckpoint(const Checkpoint& checkpoint) {
  static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "numbers are written low byte first");
  Writer out;
  out.bytes = magic;
  out.put(Checkpoint::formatVersion);
  out.put(byteOrderMark);
  out.putText(checkpoint.runId);
  out.put(checkpoint.sweeps);
  out.put(static_cast<std::int64_t>(checkpoint.nextSeed));
  out.put(checkpoint.trajectoryBytes);
  for (const RowsDigest& rows : {checkpoint.demonRows, checkpoint.gasRows}) {
    out.put(rows.bytes);
    out.put(rows.crc);
  }
  putGas(out, checkpoint.gas);
  // The CRC is computed before it is appended, so it covers everything but itself.
  out.put(crc32Of(out.bytes));
  return out.bytes;
}

Checkpoint decodeCheckpoint(std::string_view bytes, const std::string& name) {
  Reader in(bytes, name);
  // Taking no more than there is lets a file shorter than the magic, even an empty one, be refused
  // as no checkpoint rather than as cut off.
  if (in.take(std::min(bytes.size(), magic.size())) != magic)
    in.fail("is not a checkpoint of morvath");
  const auto version = in.get<std::uint32_t>();
  // The byte order is judged before the version, since a swapped version is wrong too: 1 would
  // read as 16777216 and give a misleading reason.
  if (in.get<std::uint32_t>() != byteOrderMark)
    in.fail("was written on a machine of the other byte order");
  if (version != Checkpoint::formatVersion)
    in.fail("has format " + std::to_string(version) + ", not the " +
            std::to_string(Checkpoint::formatVersion) + " this build reads");
  // Magic, version, mark and CRC make 8 + 3 * 4 = 20 bytes. With fewer, the subtraction that sizes
  // the content below could wrap around.
  if (bytes.size() < magic.size() + 3 * sizeof(std::uint32_t))
    in.fail("is cut off");
  const std::size_t body = bytes.size() - sizeof(std::uint32_t);
  std::uint32_t stored = 0;
  std::memcpy(&stored, bytes.data() + body, sizeof stored);
  if (crc32Of(bytes.substr(0, body)) != stored)
    in.fail("is cut off or damaged (its CRC-32 does not match)");
  // A second reader sees only the fields, between the 16 bytes of header and the 4 of the CRC, so
  // done() can tell whether they were used up exactly.
  Reader content(bytes.substr(magic.size() + 2 * sizeof(std::uint32_t),
                              body - magic.size() - 2 * sizeof(std::uint32_t)),
                 name);
  Checkpoint checkpoint;
  checkpoint.runId = content.getText();
  checkpoint.sweeps = content.get<std::int64_t>();
  checkpoint.nextSeed = static_cast<long>(content.get<std::int64_t>());
  checkpoint.trajectoryBytes = content.get<std::uint64_t>();
  for (RowsDigest* rows : {&checkpoint.demonRows, &checkpoint.gasRows}) {
    rows->bytes = content.get<std::uint64_t>();
    rows->crc = content.get<std::uint32_t>();
  }
  checkpoint.gas = getGas(content);
  if (!content.done() || checkpoint.sweeps < 0)
    content.fail("is damaged: its parts do not add up");
  return checkpoint;
}

void writeCheckpoint(const RunFolder& folder, const Checkpoint& checkpoint) {
  // The new bytes go to a draft, and checkpoint.bin is replaced only when publishing, after they
  // have all been appended.
  ResultFile file = ResultFile::draft(folder.file(checkpointName));
  file.append(encodeCheckpoint(checkpoint));
  file.publishKeepingPrevious(folder.file(previousCheckpointName));
}

std::optional<Checkpoint> readCheckpoint(const RunFolder& folder, const std::string& runId) {
  const std::string newest = folder.file(checkpointName);
  const std::string previous = folder.file(previousCheckpointName);
  const std::optional<std::string> newestText = fileText(newest);
  const std::optional<std::string> previousText = fileText(previous);
  if (!newestText && !previousText)
    return std::nullopt;
  if (!newestText)
    return checkpointOfRun(*previousText, previous, runId); // killed between the two renames
  try {
    return checkpointOfRun(*newestText, newest, runId);
  } catch (const velda::Exception& newestFault) {
    if (!previousText)
      throw;
    try {
      Checkpoint kept = checkpointOfRun(*previousText, previous, runId);
      std::cerr << simulatorName << ": warning: " << newestFault.what() << "; going on from "
                << previous << " (sweep " << kept.sweeps << ")" << std::endl;
      return kept;
    } catch (const velda::Exception&) {
      // A plain rethrow here would pass on the previous file's fault instead of the newest's.
      throw newestFault;
    }
  }
}

} // namespace morvath
