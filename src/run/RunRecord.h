#pragma once

#include "RunParameters.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace morvath {

// What made a run, written by morvath into the run's folder as run.json (RunFormat.h) once both
// result files are whole: enough to analyse the folder without further words, to replay the run
// (morvath with the same parameters and GSL_RNG_TYPE) and to tell it from any other. The JSON
// shape is schemas/run.schema.json; docs/run-record.md describes the fields.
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
  std::string generator;  // the generator type, e.g. "mt19937"
  std::string startTime;  // ISO 8601, UTC, whole seconds: "2026-12-15T18:20:14Z"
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
};

// In the order of docs/run-record.md, which a reader of the file sees first.
nlohmann::ordered_json recordJson(const RunRecord& record);

// The record in the folder, or nothing when the folder has no record (a run of a build that
// wrote none). A record that cannot be read, is not JSON, or lacks a field of its schema version
// is refused: velda::Exception with the file as its source and the reason as its message.
std::optional<RunRecord> readRunRecord(const std::filesystem::path& folder);

// The current time as the record writes it.
std::string utcTimestamp();

} // namespace morvath
