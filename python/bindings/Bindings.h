// The parts of the Python module morvath._core, each adding its functions to the module.
#pragma once

#include "Exception.h"

#include <pybind11/pybind11.h>

#include <stdexcept>
#include <string>
#include <utility>

namespace morvath::python {

namespace py = pybind11;

// A run's files could not be read or written: morvath.RunFileError, an OSError.
class FileError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// The module's errors are velda::Exception, as the programs' are; where one arises tells whether
// a word of the caller (ValueError) or a file (FileError) was at fault. The text stays the
// programs' one line.
template <class Error, class Work> auto raisedAs(Work&& work) -> decltype(work()) {
  try {
    return std::forward<Work>(work)();
  } catch (const velda::Exception& error) {
    throw Error(error.what());
  }
}

void addTheory(py::module_& module);
void addRunFiles(py::module_& module);
void addSimulation(py::module_& module);

} // namespace morvath::python
