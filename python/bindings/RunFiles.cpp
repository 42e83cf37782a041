// A run's folder read into numpy arrays, and analysed as morvath-analyse analyses it, through the
// analysis library's own readers: the same checks, the same messages, et.dat.zst included.
#include "Bindings.h"

#include "FolderAnalysis.h"
#include "RunAnalysis.h"
#include "RunFiles.h"
#include "RunFormat.h"
#include "RunRecord.h"
#include "RunWords.h"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace morvath::python {
namespace {

// The parameters of the run in the folder, as morvath-analyse takes them: from its record, any
// word given agreeing with it, or from the words alone for a folder without one.
struct FolderRun {
  RunParameters run;
  std::optional<RunRecord> record;
};

FolderRun folderRun(const std::filesystem::path& folder, const std::vector<std::string>& words) {
  FolderRun found;
  found.record = raisedAs<FileError>([&] { return readRunRecord(folder); });
  found.run = raisedAs<py::value_error>([&] {
    std::vector<std::string> line{analysis::analysisProgram};
    line.insert(line.end(), words.begin(), words.end());
    std::vector<char*> pointers;
    pointers.reserve(line.size());
    for (std::string& word : line)
      pointers.push_back(word.data());
    // Without words, no program name either: the library reads a bare program name as a
    // request for the usage text, an empty command line as no words.
    const int count = words.empty() ? 0 : static_cast<int>(pointers.size());
    const args::Arguments arguments(count, pointers.data(), declareRunParameters(),
                                    analysisUsage(analysis::analysisProgram));
    return analysisParameters(arguments, found.record, (folder / runRecordName).string(),
                              analysis::analysisProgram);
  });
  return found;
}

// The generator is the record's (GSL_RNG_TYPE's when no @generator was given); unknown without
// a record.
py::dict parametersOf(const FolderRun& found) {
  const RunParameters& run = found.run;
  py::dict parameters;
  parameters["particles"] = run.particles;
  parameters["tot_energy"] = run.totEnergy;
  parameters["cycles"] = run.cycles;
  parameters["max_energy"] = run.maxEnergy;
  parameters["equilibration"] = run.equilibration;
  parameters["seed"] = run.seed >= 0 ? py::object(py::int_(run.seed)) : py::object(py::none());
  parameters["generator"] =
      found.record ? py::object(py::str(found.record->generator)) : py::object(py::none());
  return parameters;
}

// A numpy array that owns the vector's memory: no copy, however long the run.
template <class T> py::array_t<T> owningArray(std::vector<T>&& values) {
  auto* const owned = new std::vector<T>(std::move(values));
  const py::capsule release(owned, [](void* data) { delete static_cast<std::vector<T>*>(data); });
  return py::array_t<T>(static_cast<py::ssize_t>(owned->size()), owned->data(), release);
}

// Particle 0's trajectory by column. The sweep numbers are 1, 2, ... (the reader checks them),
// so they are not kept: Python makes them.
struct TrajectoryColumns {
  std::vector<std::int32_t> energy, nx, ny, nz;
  analysis::TrajectoryRead read;
};

TrajectoryColumns readColumns(const std::filesystem::path& folder, const RunParameters& run) {
  TrajectoryColumns columns;
  const auto planned = static_cast<std::size_t>(std::int64_t{run.cycles} * sweepsPerBlock);
  for (auto* column : {&columns.energy, &columns.nx, &columns.ny, &columns.nz})
    column->reserve(planned);
  columns.read = analysis::readTrajectory(folder / trajectoryFormat.name, run,
                                          [&columns](const analysis::SweepRecord& sweep) {
                                            columns.energy.push_back(sweep.energy);
                                            columns.nx.push_back(sweep.nx);
                                            columns.ny.push_back(sweep.ny);
                                            columns.nz.push_back(sweep.nz);
                                          });
  return columns;
}

py::dict trajectory(const std::string& folder, const std::vector<std::string>& words) {
  const FolderRun found = folderRun(folder, words);
  TrajectoryColumns columns = [&] {
    const py::gil_scoped_release unlocked;
    return raisedAs<FileError>([&] { return readColumns(folder, found.run); });
  }();
  py::dict arrays;
  arrays["energy"] = owningArray(std::move(columns.energy));
  arrays["nx"] = owningArray(std::move(columns.nx));
  arrays["ny"] = owningArray(std::move(columns.ny));
  arrays["nz"] = owningArray(std::move(columns.nz));
  arrays["cut_off"] = columns.read.cutOff;
  return arrays;
}

py::dict histogram(const std::string& folder, const std::vector<std::string>& words) {
  const FolderRun found = folderRun(folder, words);
  const std::vector<analysis::StateCount> rows = raisedAs<FileError>([&] {
    return analysis::readDistribution(std::filesystem::path(folder) / distributionFormat.name,
                                      found.run);
  });
  std::vector<std::int32_t> energy;
  std::vector<std::int64_t> count;
  for (const analysis::StateCount& row : rows) {
    energy.push_back(row.energy);
    count.push_back(row.count);
  }
  py::dict arrays;
  arrays["energy"] = owningArray(std::move(energy));
  arrays["count"] = owningArray(std::move(count));
  return arrays;
}

const ResultFileFormat& levelFormat(const std::string& name) {
  for (const ResultFileFormat* format : {&demonDistributionFormat, &gasDistributionFormat})
    if (name == format->name)
      return *format;
  throw py::value_error("no level distribution is called " + name);
}

py::dict levels(const std::string& folder, const std::string& name) {
  const ResultFileFormat& format = levelFormat(name);
  const std::vector<analysis::BlockCount> rows = raisedAs<FileError>(
      [&] { return analysis::readBlockCounts(std::filesystem::path(folder) / name, format); });
  std::vector<std::int32_t> block, energy;
  std::vector<std::int64_t> count;
  for (const analysis::BlockCount& row : rows) {
    block.push_back(row.block);
    energy.push_back(row.energy);
    count.push_back(row.count);
  }
  py::dict arrays;
  arrays["block"] = owningArray(std::move(block));
  arrays["energy"] = owningArray(std::move(energy));
  arrays["count"] = owningArray(std::move(count));
  return arrays;
}

// morvath-analyse FOLDER [words]: the same files written, the report returned.
std::string analyse(const std::string& folder, const std::vector<std::string>& words) {
  const FolderRun found = folderRun(folder, words);
  const py::gil_scoped_release unlocked;
  std::ostringstream report;
  raisedAs<FileError>([&] { analysis::analyseRunFolder(found.run, folder, found.record, report); });
  return report.str();
}

} // namespace

void addRunFiles(py::module_& module) {
  module.def("run_parameters",
             [](const std::string& folder, const std::vector<std::string>& words) {
               return parametersOf(folderRun(folder, words));
             });
  module.def("read_trajectory", trajectory);
  module.def("read_histogram", histogram);
  module.def("read_levels", levels);
  module.def("analyse", analyse);
}

} // namespace morvath::python
