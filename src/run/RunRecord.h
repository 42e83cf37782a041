// run.json, the record of what made a run and of its files, written and read.
#pragma once

#include "RunParameters.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <streambuf>
#include <string>
#include <vector>

namespace morvath {

// What made a run, written by morvath into the run's folder as run.json (RunFormat.h) once both
// result files are whole: enough to analyse the folder without further words, to replay the run
// (morvath with the same parameters and GSL_RNG_TYPE) and to tell it from any other. The JSON
// shape is schemas/run.schema.json; docs/run-record.md describes the fields.
// A result file as the record binds it to the run: its length and CRC-32 (zlib's, as the crc32
// tool prints it).
struct FileDigest {
  std::string name; // in the run's folder, e.g. "et.dat"
  std::int64_t bytes = 0;
  std::uint32_t crc32 = 0;
  bool operator==(const FileDigest& other) const {
    return name == other.name && bytes == other.bytes && crc32 == other.crc32;
  }
};

struct RunRecord {
  // Raised whenever a field changes its meaning or goes; new fields keep the number.
  // 2: a record is written before the first sweep and at each checkpoint, so that `completed`
  // may be false and sweeps_written counts the rows the last checkpoint covers.
  static constexpr int currentSchemaVersion = 2;

  int schemaVersion = currentSchemaVersion;
  std::string runId;      // 16 hex digits drawn at the start; the run's checkpoints carry it
  std::string version;    // the program's (Version.h)
  RunParameters run;      // as used; run.seed is the first sweep's seed
  bool seedDrawn = false; // the seed came from the system, not from @RandomSeed
  // False when the run's seeds passed the largest long and later sweeps took drawn seeds: the
  // same words do not give the same files.
  bool seedRepeatable = true;
  std::string generator; // the generator type, e.g. "mt19937"
  std::string startTime; // ISO 8601, UTC, whole seconds: "2026-12-15T18:20:14Z"
  std::string endTime;
  double wallSeconds = 0; // from the start of the sweeps to the record
  double cpuSeconds = 0;  // of the process, every thread, over the same span
  std::int64_t attemptedMoves = 0;
  std::int64_t acceptedMoves = 0;
  std::int64_t sweepsWritten = 0; // rows of et.dat that the last checkpoint covers
  bool completed = false;         // every planned sweep ran
  // "running" (while the run goes on, or a run killed: its folder is then not locked),
  // "stopped" (asked to stop, checkpointed) or "completed".
  std::string state = "running";
  std::string continueCommand; // the one command that continues (or, with @cycles, extends) it
  // The result files of a completed run, in the order of "files"; none in a record of a build
  // that did not bind its files, or of a run still going on.
  std::vector<FileDigest> contents;
};

// In the order of docs/run-record.md, which a reader of the file sees first.
nlohmann::ordered_json recordJson(const RunRecord& record);

// The record in the folder, or nothing when the folder has no record (a run of a build that
// wrote none). A record that cannot be read, is not JSON, lacks a field of its schema version,
// holds a number beyond what morvath takes (each parameter as a run accepts it, the seed from 0
// to the largest long) or figures that contradict each other (the seed twice, the moves and
// sweeps against the parameters, `completed`) is refused: velda::Exception with the file as its
// source and the field and reason as its message.
std::optional<RunRecord> readRunRecord(const std::filesystem::path& folder);

// The length and CRC-32 of the bytes, read to their end.
FileDigest digestOf(const std::string& name, std::streambuf& bytes);
// The same of a file; velda::Exception when it cannot be read.
FileDigest digestOfFile(const std::filesystem::path& file);

// The digests of a run's result files in its folder ("files" of the record), for the record.
std::vector<FileDigest> resultFileDigests(const std::filesystem::path& folder);

// Refuses `actual` unless the record binds no file of its name or binds it to the same length
// and checksum: a record copied from another run, or files changed since, do not pass.
// `shownAs` names the file in the refusal.
void requireRecordedDigest(const RunRecord& record, const FileDigest& actual,
                           const std::string& shownAs);

// Refuses rows of et.dat that the record does not account for: a completed record's
// sweeps_written exactly, a record of a run still going on at least that many (its rows are
// written before they are counted).
void requireRecordedSweeps(const RunRecord& record, std::int64_t rows, const std::string& shownAs);

// The current time as the record writes it.
std::string utcTimestamp();

} // namespace morvath
