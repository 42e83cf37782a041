// A run's checkpoint: the gas's state and its files' lengths, written and read back for --continue.
#pragma once

#include "MorvathSys.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace morvath {

class RunFolder;

// A run's files as they stand at a checkpoint: how long et.dat is, and the rows of the level
// files' whole blocks, by length and CRC-32, so that a continuation finds them as they were.
struct RowsDigest {
  std::uint64_t bytes = 0;
  std::uint32_t crc = 0;
};
inline bool operator==(const RowsDigest& a, const RowsDigest& b) {
  return a.bytes == b.bytes && a.crc == b.crc;
}
inline bool operator!=(const RowsDigest& a, const RowsDigest& b) { return !(a == b); }
RowsDigest digestOf(std::string_view rows);

// The state of a run between two sweeps, from which every later byte of its files follows
// (sweep k takes seed s + k - 1, or Philox's counter k): written to "checkpoint.bin" in the
// run's folder at block ends (no more often than an interval), at a stop and at the run's end.
// It holds what the other files do not: the gas (MorvathSys::State), where the seeds stand, and
// the digests of what the result files hold at that moment. docs/run-record.md gives the format.
struct Checkpoint {
  static constexpr std::uint32_t formatVersion = 1;

  std::string runId;       // the record's run_id: the run it belongs to
  std::int64_t sweeps = 0; // sweeps done
  long nextSeed = 0;       // SweepSeeds::savedSeed: the next sweep's seed, or Philox's key
  std::uint64_t trajectoryBytes = 0;
  RowsDigest demonRows; // of demon_distribution.dat's rows of the blocks done
  RowsDigest gasRows;
  MorvathSys::State gas;
};

inline constexpr const char* checkpointName = "checkpoint.bin";
// The checkpoint before the newest, kept for when the newest turns out cut or damaged.
inline constexpr const char* previousCheckpointName = "checkpoint.bin.previous";

// The bytes of the file; a checkpoint read back from them equals the one written.
std::string encodeCheckpoint(const Checkpoint& checkpoint);
// Refuses bytes that are cut, damaged (CRC), of another format version or from another byte
// order: velda::Exception with `name` as its source and the reason.
Checkpoint decodeCheckpoint(std::string_view bytes, const std::string& name);

// Replaces the folder's checkpoint durably: drafted, synced, the newest kept as the previous one,
// renamed into place, the folder synced. A failure (a full disk) leaves both as they were.
void writeCheckpoint(const RunFolder& folder, const Checkpoint& checkpoint);

// The newest whole checkpoint of run `runId` in the folder: checkpoint.bin, else the previous one
// (saying on standard error why the newest was passed over); nothing when neither exists. A
// checkpoint that is there but cannot be used, and no previous one that can, is refused with the
// newest's reason.
std::optional<Checkpoint> readCheckpoint(const RunFolder& folder, const std::string& runId);

} // namespace morvath
