// The simulator in process: the driver's own run (runSimulation) with the words the command line
// would have, in a folder, its report captured; a stop request from an interrupt checkpoints it
// as a signal does, and it goes on as `morvath --continue` does.
#include "Bindings.h"

#include "CommandLine.h"
#include "ExitStatus.h"
#include "RunFormat.h"
#include "RunRecord.h"
#include "RunSetup.h"
#include "RunSimulation.h"
#include "RunWords.h"
#include "StopRequest.h"

#include <pybind11/stl.h>

#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace morvath::python {
namespace {

// What the driver writes to std::cout or std::cerr while it lives, kept instead.
class CapturedStream {
public:
  explicit CapturedStream(std::ostream& stream)
      : captured(stream), own(stream.rdbuf(text.rdbuf())) {}
  ~CapturedStream() { captured.rdbuf(own); }
  CapturedStream(const CapturedStream&) = delete;
  CapturedStream& operator=(const CapturedStream&) = delete;
  std::string str() const { return text.str(); }

private:
  std::ostringstream text;
  std::ostream& captured;
  std::streambuf* own;
};

// The driver reads its words as the command line's, after the program's name.
args::Arguments argumentsOf(ArgumentVector& argv) {
  return args::Arguments(argv.count(), argv.pointers(), declareRunParameters(),
                         simulatorUsage(simulatorName));
}

[[noreturn]] void raiseMemoryError(const std::string& message) {
  PyErr_SetString(PyExc_MemoryError, message.c_str());
  throw py::error_already_set();
}

// The checks the run would make of its words, made before it starts, so that a fault of the
// caller's words is a ValueError (a gas beyond the machine's memory a MemoryError) and what the
// run then raises concerns its folder and files.
void checkWords(const std::vector<std::string>& words, const std::string& folder, bool continues) {
  const CapturedStream report(std::cout); // the run prints its warnings itself
  ArgumentVector argv(simulatorName, words);
  RunParameters run;
  if (continues) {
    const std::optional<RunRecord> record =
        raisedAs<FileError>([&] { return readRunRecord(folder); });
    if (!record || words.empty())
      return; // the run names what is missing
    run = raisedAs<py::value_error>([&] {
      return continuedParameters(argumentsOf(argv), *record,
                                 (std::filesystem::path(folder) / runRecordName).string());
    });
  } else {
    run = raisedAs<py::value_error>([&] { return readRunParameters(argumentsOf(argv)); });
  }
  try {
    refuseBeyondTheMachine(run);
  } catch (const velda::Exception& error) {
    raiseMemoryError(error.what());
  }
}

// A run stopped on request, checkpointed: morvath._core.RunStopped.
class Stopped : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// The run (or its continuation) in the folder, its words checked by checkWords; returns the report
// on standard output and what went to standard error, as the command line would have printed them.
// The interpreter's lock is released while it runs.
py::tuple simulate(const std::vector<std::string>& words, const std::string& folder,
                   bool continues) {
  RunOptions options;
  options.folder = folder;
  options.continues = continues;
  std::string report, messages;
  {
    const py::gil_scoped_release unlocked;
    const CapturedStream output(std::cout);
    const CapturedStream errors(std::cerr);
    try {
      raisedAs<FileError>([&] { runSimulation(words, options); });
    } catch (const RunStopped& stop) {
      throw Stopped(stop.what());
    } catch (const EnergyMismatch& mismatch) {
      throw std::runtime_error(mismatch.what());
    }
    report = output.str();
    messages = errors.str();
  }
  return py::make_tuple(report, messages);
}

} // namespace

void addSimulation(py::module_& module) {
  py::register_exception<Stopped>(module, "RunStopped", PyExc_Exception);
  module.def("check_run", checkWords);
  module.def("simulate", simulate);
  // Before a generator's name becomes a word: the argument library would split a name with
  // blanks into words of their own.
  module.def("check_generator", [](const std::string& name) {
    raisedAs<py::value_error>([&] { requireAcceptedGenerator(name); });
  });
  module.def("request_stop", requestStop);
  module.def("take_stop_request", takeStopRequest);
}

} // namespace morvath::python
