/*
 * Turns a run's record into JSON and back, and checks result files against it. Reading runs
 * through RecordReader, whose order matters: the schema version is settled first, then the
 * parameters, against which the seed, sweeps and moves are checked. What nlohmann throws for a
 * missing or mistyped field becomes a velda::Exception in readRunRecord, so a caller sees one kind
 * of refusal. Digests are taken in pieces with crc32Of and later matched by file name.
 */
#include "RunRecord.h"

#include "Crc32.h"
#include "Exception.h"
#include "ResultFile.h"
#include "RunFormat.h"

#include <array>
#include <cctype>
#include <climits>
#include <cstdio>
#include <ctime>
#include <fstream>

namespace morvath {
namespace {

// Sets the order of "files" and of the digests that resultFileDigests returns.
const std::array<const char*, 4> resultFileNames{trajectoryFormat.name, distributionFormat.name,
                                                 demonDistributionFormat.name,
                                                 gasDistributionFormat.name};

// run.generator is left out: the record holds the generator's name at its top level, and a record
// read back leaves run.generator empty.
nlohmann::ordered_json parametersJson(const RunParameters& run) {
  namespace name = parameterName;
  return {{name::particles, run.particles},         {name::cycles, run.cycles},
          {name::equilibration, run.equilibration}, {name::maxEnergy, run.maxEnergy},
          {name::totEnergy, run.totEnergy},         {name::seed, run.seed}};
}

std::string hexCrc(std::uint32_t crc) {
  // Eight digits and the closing null. Leading zeros are kept (0x1a2b becomes "00001a2b"), since
  // contents() takes exactly eight.
  char text[9];
  std::snprintf(text, sizeof text, "%08x", crc);
  return text;
}

// Keyed by name, so of two digests with one name the last would stay.
nlohmann::ordered_json contentsJson(const std::vector<FileDigest>& contents) {
  nlohmann::ordered_json json = nlohmann::ordered_json::object();
  for (const FileDigest& file : contents)
    json[file.name] = {{"bytes", file.bytes}, {"crc32", hexCrc(file.crc32)}};
  return json;
}

// Reads the fields of the record, each named by its path in the refusal.
class RecordReader {
public:
  // Keeps a reference to the JSON, which must outlive the reader.
  RecordReader(const nlohmann::json& record, std::filesystem::path recordFile)
      : json(record), file(std::move(recordFile)) {}

  [[noreturn]] void refuse(const std::string& field, const std::string& why) const {
    throw velda::Exception(file.string(), field + ": " + why);
  }

  // A whole number from least to most: a number written otherwise (1e30, 10.5) or beyond the
  // range is refused, not cut to a smaller type.
  std::int64_t whole(const nlohmann::json& value, const std::string& field, std::int64_t least,
                     std::int64_t most) const {
    const std::string range = "a whole number from " + std::to_string(least) + " to " +
                              std::to_string(most) + ", as morvath takes it";
    // 10.0 fails here too, as does an integer too long for 64 bits: nlohmann holds both as
    // floating point.
    if (!value.is_number_integer())
      refuse(field, value.dump() + " is not " + range);
    const bool inRange =
        value.is_number_unsigned()
            ? value.get<std::uint64_t>() <= static_cast<std::uint64_t>(most)
            : value.get<std::int64_t>() >= least && value.get<std::int64_t>() <= most;
    if (!inRange)
      refuse(field, value.dump() + " is not " + range);
    // An unsigned value gets here only when it is no larger than `most`, itself an int64_t, so the
    // conversion cannot wrap: 18446744073709551615 was refused above rather than read as -1.
    return value.get<std::int64_t>();
  }

  // Both bounds are ints, so the cast loses nothing. A missing key throws nlohmann's exception,
  // which readRunRecord turns into a refusal.
  int parameter(const char* name, int least) const {
    return static_cast<int>(
        whole(json.at("parameters").at(name), std::string("parameters.") + name, least, INT_MAX));
  }

  RunParameters parameters() const {
    namespace name = parameterName;
    RunParameters run;
    run.particles = parameter(name::particles, 1);
    run.cycles = parameter(name::cycles, 1);
    // Blocks up to and including this one are not sampled, so a negative number is valid and
    // leaves out none.
    run.equilibration = parameter(name::equilibration, INT_MIN);
    run.maxEnergy = parameter(name::maxEnergy, 0);
    // Any int passes at this point; firstFault below weighs it against the particles. With 10
    // particles, 30 is refused and 31 is enough.
    run.totEnergy = parameter(name::totEnergy, INT_MIN);
    // In a request a negative seed means one from the clock; a record holds the seed that was
    // used, hence 0 or more.
    run.seed = whole(json.at("parameters").at(name::seed), "parameters.RandomSeed", 0, LONG_MAX);
    if (firstFault(run) != RunFault::none)
      refuse("parameters.TotEnergy", std::to_string(run.totEnergy) +
                                         " is not above the ground state 3 particles, which "
                                         "morvath refuses");
    return run;
  }

  // A generator's name is a word of letters, digits, '-' and '_' ("random128-glibc2").
  std::string generator() const {
    std::string name = json.at("generator").get<std::string>();
    // The cast matters: std::isalnum is undefined for a negative char, which a byte of a non-ASCII
    // letter can be.
    for (const char c : name)
      if (std::isalnum(static_cast<unsigned char>(c)) == 0 && c != '-' && c != '_')
        refuse("generator", nlohmann::json(name).dump() + " is not the name of a generator");
    // An empty name passes the loop without a single check.
    if (name.empty())
      refuse("generator", "is empty");
    return name;
  }

  // An absent "contents" gives an empty list, against which requireRecordedDigest refuses nothing.
  // nlohmann::json sorts its keys, so digests read back come in order of name, not in that of
  // "files".
  std::vector<FileDigest> contents() const {
    std::vector<FileDigest> digests;
    if (!json.contains("contents"))
      return digests;
    for (const auto& [name, digest] : json.at("contents").items()) {
      const std::string field = "contents." + name;
      FileDigest bound{name, whole(digest.at("bytes"), field + ".bytes", 0, INT64_MAX), 0};
      const std::string crc = digest.at("crc32").get<std::string>();
      // std::stoul alone would take a sign, blanks or "0x" and stop at the first bad character.
      // Eight digits also bound the value to 32 bits, "ffffffff" being the largest.
      if (crc.size() != 8 || crc.find_first_not_of("0123456789abcdef") != std::string::npos)
        refuse(field + ".crc32", nlohmann::json(crc).dump() + " is not 8 hexadecimal digits");
      bound.crc32 = static_cast<std::uint32_t>(std::stoul(crc, nullptr, 16));
      digests.push_back(bound);
    }
    return digests;
  }

  RunRecord record() const {
    RunRecord record;
    record.schemaVersion =
        static_cast<int>(whole(json.at("schema_version"), "schema_version", 0, INT_MAX));
    // Checked before the other fields are read, since another version may give them a different
    // meaning.
    if (record.schemaVersion < 1 || record.schemaVersion > RunRecord::currentSchemaVersion)
      throw velda::Exception(file.string(),
                             "schema_version " + std::to_string(record.schemaVersion) +
                                 " is not one this build reads (1 to " +
                                 std::to_string(RunRecord::currentSchemaVersion) + ")");
    record.version = json.at("version").get<std::string>();
    record.run = parameters();
    if (whole(json.at("seed").at("value"), "seed.value", 0, LONG_MAX) != record.run.seed)
      refuse("seed.value", "differs from parameters.RandomSeed");
    record.seedDrawn = json.at("seed").at("drawn").get<bool>();
    // A record without this field counts as repeatable.
    record.seedRepeatable = json.at("seed").value("repeatable", true);
    record.generator = generator();
    record.startTime = json.at("start_time").get<std::string>();
    record.endTime = json.at("end_time").get<std::string>();
    record.wallSeconds = json.at("wall_seconds").get<double>();
    record.cpuSeconds = json.at("cpu_seconds").get<double>();
    record.attemptedMoves =
        whole(json.at("moves").at("attempted"), "moves.attempted", 0, INT64_MAX);
    record.acceptedMoves =
        whole(json.at("moves").at("accepted"), "moves.accepted", 0, record.attemptedMoves);
    // In 64 bits: 3,000,000 cycles make 3,000,000,000 sweeps, beyond an int.
    const std::int64_t planned = std::int64_t{record.run.cycles} * sweepsPerBlock;
    record.sweepsWritten = whole(json.at("sweeps_written"), "sweeps_written", 0, planned);
    record.completed = json.at("completed").get<bool>();
    // The flag and the count must agree both ways: with 5 cycles, `completed` goes with exactly
    // 5000 sweeps, and 5000 sweeps with nothing else.
    if (record.completed != (record.sweepsWritten == planned))
      refuse("completed", std::string(record.completed ? "true" : "false") + ", but " +
                              std::to_string(record.sweepsWritten) + " of the " +
                              std::to_string(planned) + " sweeps of @cycles " +
                              std::to_string(record.run.cycles) + " were written");
    // Each sweep tries 3 moves per particle: 10 particles over 2 cycles make 30 · 2000 = 60000.
    // The check divides instead of multiplying, because the product of large parameters can pass
    // 64 bits; the remainder must be 0 for the quotient to be exact. parameters() has refused a
    // gas without particles, so the divisor is not 0. A stopped run is not held to this.
    const std::int64_t trialsPerSweep = 3 * std::int64_t{record.run.particles};
    if (record.completed && (record.attemptedMoves % trialsPerSweep != 0 ||
                             record.attemptedMoves / trialsPerSweep != planned))
      refuse("moves.attempted", std::to_string(record.attemptedMoves) + " is not 3 particles " +
                                    "a sweep over " + std::to_string(planned) + " sweeps");
    record.contents = contents();
    if (record.schemaVersion == 1) { // written only by runs that ended, without checkpoints
      // Version 1 has no state of its own, so it follows from `completed`; runId and
      // continueCommand stay empty.
      record.state = record.completed ? "completed" : "stopped";
      return record;
    }
    record.runId = json.at("run_id").get<std::string>();
    record.state = json.at("state").get<std::string>();
    record.continueCommand = json.at("continue_command").get<std::string>();
    return record;
  }

private:
  const nlohmann::json& json;
  std::filesystem::path file; // named in every refusal
};

} // namespace

nlohmann::ordered_json recordJson(const RunRecord& record) {
  // blocks_done is derived and counts whole blocks: 2500 sweeps give 2. The reader takes
  // sweeps_written and ignores blocks_done, "program" and "files".
  nlohmann::ordered_json json = {
      {"schema_version", record.schemaVersion},
      {"program", "morvath"},
      {"run_id", record.runId},
      {"version", record.version},
      {"parameters", parametersJson(record.run)},
      {"seed",
       {{"value", record.run.seed},
        {"drawn", record.seedDrawn},
        {"repeatable", record.seedRepeatable}}},
      {"generator", record.generator},
      {"start_time", record.startTime},
      {"end_time", record.endTime},
      {"wall_seconds", record.wallSeconds},
      {"cpu_seconds", record.cpuSeconds},
      {"moves", {{"attempted", record.attemptedMoves}, {"accepted", record.acceptedMoves}}},
      {"sweeps_written", record.sweepsWritten},
      {"blocks_done", record.sweepsWritten / sweepsPerBlock},
      {"completed", record.completed},
      {"state", record.state},
      {"continue_command", record.continueCommand},
      {"files", resultFileNames}};
  // Left out rather than written empty; contents() reads both as no digests.
  if (!record.contents.empty())
    json["contents"] = contentsJson(record.contents);
  return json;
}

std::optional<RunRecord> readRunRecord(const std::filesystem::path& folder) {
  const std::filesystem::path file = folder / runRecordName;
  // Comes before the opening, which on a FIFO would wait for a writer.
  if (isOtherThanRegularFile(file))
    throw velda::Exception(file.string(),
                           "is not a regular file (a FIFO, a device or a folder), so not a record");
  std::ifstream in(file);
  // Asked only after the opening failed, to tell a folder without a record, which is a normal
  // answer, from a record that is there but does not open.
  if (!in.is_open()) {
    std::error_code ignored;
    if (!std::filesystem::exists(file, ignored))
      return std::nullopt;
    throw velda::Exception(file.string(), "cannot be read");
  }
  try {
    // The parsed JSON is a temporary that lives to the end of this statement, long enough for the
    // reader's reference; record() returns copies.
    return RecordReader(nlohmann::json::parse(in), file).record();
  } catch (const nlohmann::json::exception& error) {
    throw velda::Exception(file.string(), std::string("is not a run record: ") + error.what());
  }
}

// Reads from the buffer's current position. Each piece continues the checksum of those before it,
// starting from 0, so the piece size does not affect the result; no bytes give length 0 and CRC 0.
FileDigest digestOf(const std::string& name, std::streambuf& bytes) {
  std::array<char, 1 << 16> buffer{};
  FileDigest digest{name, 0, 0};
  for (;;) {
    const std::streamsize got = bytes.sgetn(buffer.data(), buffer.size());
    if (got <= 0)
      break;
    digest.crc32 =
        crc32Of(std::string_view(buffer.data(), static_cast<std::size_t>(got)), digest.crc32);
    digest.bytes += got;
  }
  return digest;
}

// The digest carries the bare file name, without its folder, because that is what the record's
// names are compared with.
FileDigest digestOfFile(const std::filesystem::path& file) {
  std::filebuf bytes;
  if (isOtherThanRegularFile(file) || bytes.open(file, std::ios::in | std::ios::binary) == nullptr)
    throw velda::Exception(file.string(), "cannot be read to check it against the run's record");
  return digestOf(file.filename().string(), bytes);
}

// Throws at the first file that cannot be read, so a list returned is complete.
std::vector<FileDigest> resultFileDigests(const std::filesystem::path& folder) {
  std::vector<FileDigest> digests;
  digests.reserve(resultFileNames.size());
  for (const char* name : resultFileNames)
    digests.push_back(digestOfFile(folder / name));
  return digests;
}

void requireRecordedDigest(const RunRecord& record, const FileDigest& actual,
                           const std::string& shownAs) {
  for (const FileDigest& recorded : record.contents) {
    // Skips other names and an exact match; what remains is a file of this name with another
    // length or checksum.
    if (recorded.name != actual.name || recorded == actual)
      continue;
    throw velda::Exception(
        shownAs, std::to_string(actual.bytes) + " bytes with CRC-32 " + hexCrc(actual.crc32) +
                     ", but " + runRecordName + " beside it records " +
                     std::to_string(recorded.bytes) + " bytes with CRC-32 " +
                     hexCrc(recorded.crc32) +
                     ": the record is not of this run, or the file changed since; run it again");
  }
}

void requireRecordedSweeps(const RunRecord& record, std::int64_t rows, const std::string& shownAs) {
  // With 2000 sweeps recorded, an unfinished run may hold 2400 rows but not 1999; a completed one
  // must hold 2000.
  if (record.completed ? rows == record.sweepsWritten : rows >= record.sweepsWritten)
    return;
  throw velda::Exception(shownAs, "holds " + std::to_string(rows) + " sweeps, but " +
                                      runRecordName + " beside it says " +
                                      std::to_string(record.sweepsWritten) +
                                      " were written: the record is not of this run");
}

std::string utcTimestamp() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  // The reentrant form fills the caller's struct, where std::gmtime would share a static one
  // between threads.
  gmtime_r(&now, &utc);
  // The sample text sizes the buffer, its closing null included; a longer format needs a longer
  // sample.
  char text[sizeof "2026-12-15T18:20:14Z"];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

} // namespace morvath
