#include "RunRecord.h"

#include "Exception.h"
#include "ResultFile.h"
#include "RunFormat.h"

#include <ctime>
#include <fstream>

namespace morvath {
namespace {

nlohmann::ordered_json parametersJson(const RunParameters& run) {
  namespace name = parameterName;
  return {{name::particles, run.particles},         {name::cycles, run.cycles},
          {name::equilibration, run.equilibration}, {name::maxEnergy, run.maxEnergy},
          {name::totEnergy, run.totEnergy},         {name::seed, run.seed}};
}

RunParameters parametersFrom(const nlohmann::json& parameters) {
  namespace name = parameterName;
  RunParameters run;
  run.particles = parameters.at(name::particles).get<int>();
  run.cycles = parameters.at(name::cycles).get<int>();
  run.equilibration = parameters.at(name::equilibration).get<int>();
  run.maxEnergy = parameters.at(name::maxEnergy).get<int>();
  run.totEnergy = parameters.at(name::totEnergy).get<int>();
  run.seed = parameters.at(name::seed).get<long>();
  return run;
}

RunRecord recordFrom(const nlohmann::json& json, const std::filesystem::path& file) {
  RunRecord record;
  record.schemaVersion = json.at("schema_version").get<int>();
  if (record.schemaVersion < 1 || record.schemaVersion > RunRecord::currentSchemaVersion)
    throw velda::Exception(file.string(), "schema_version " + std::to_string(record.schemaVersion) +
                                              " is not one this build reads (1 to " +
                                              std::to_string(RunRecord::currentSchemaVersion) +
                                              ")");
  record.version = json.at("version").get<std::string>();
  record.run = parametersFrom(json.at("parameters"));
  record.seedDrawn = json.at("seed").at("drawn").get<bool>();
  record.generator = json.at("generator").get<std::string>();
  record.startTime = json.at("start_time").get<std::string>();
  record.endTime = json.at("end_time").get<std::string>();
  record.wallSeconds = json.at("wall_seconds").get<double>();
  record.cpuSeconds = json.at("cpu_seconds").get<double>();
  record.attemptedMoves = json.at("moves").at("attempted").get<std::int64_t>();
  record.acceptedMoves = json.at("moves").at("accepted").get<std::int64_t>();
  record.sweepsWritten = json.at("sweeps_written").get<std::int64_t>();
  record.completed = json.at("completed").get<bool>();
  if (record.schemaVersion == 1) { // written only by runs that ended, without checkpoints
    record.state = record.completed ? "completed" : "stopped";
    return record;
  }
  record.runId = json.at("run_id").get<std::string>();
  record.state = json.at("state").get<std::string>();
  record.continueCommand = json.at("continue_command").get<std::string>();
  return record;
}

} // namespace

nlohmann::ordered_json recordJson(const RunRecord& record) {
  return {{"schema_version", record.schemaVersion},
          {"program", "morvath"},
          {"run_id", record.runId},
          {"version", record.version},
          {"parameters", parametersJson(record.run)},
          {"seed", {{"value", record.run.seed}, {"drawn", record.seedDrawn}}},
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
          {"files",
           {trajectoryFormat.name, distributionFormat.name, demonDistributionFormat.name,
            gasDistributionFormat.name}}};
}

std::optional<RunRecord> readRunRecord(const std::filesystem::path& folder) {
  const std::filesystem::path file = folder / runRecordName;
  if (isOtherThanRegularFile(file))
    throw velda::Exception(file.string(),
                           "is not a regular file (a FIFO, a device or a folder), so not a record");
  std::ifstream in(file);
  if (!in.is_open()) {
    std::error_code ignored;
    if (!std::filesystem::exists(file, ignored))
      return std::nullopt;
    throw velda::Exception(file.string(), "cannot be read");
  }
  try {
    return recordFrom(nlohmann::json::parse(in), file);
  } catch (const nlohmann::json::exception& error) {
    throw velda::Exception(file.string(), std::string("is not a run record: ") + error.what());
  }
}

std::string utcTimestamp() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[sizeof "2026-12-15T18:20:14Z"];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

} // namespace morvath
