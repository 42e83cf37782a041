// morvath._core: the C++ libraries of the programs, for the Python package morvath
// (python/morvath), which wraps these functions in its documented interface.
#include "Bindings.h"

#include "Version.h"

// Verbosity set by the "@verb" switch of the argument library, which the module links as the
// programs do.
int debug_level = 0;

PYBIND11_MODULE(_core, module) {
  module.doc() = "The C++ core of the morvath package; use the package's own functions.";
  module.attr("__version__") = morvath::programVersion();
  pybind11::register_exception<morvath::python::FileError>(module, "RunFileError", PyExc_OSError);
  morvath::python::addTheory(module);
  morvath::python::addRunFiles(module);
  morvath::python::addSimulation(module);
}
