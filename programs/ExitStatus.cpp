#include "ExitStatus.h"

#include "Exception.h"
#include "MorvathSys.h"

#include <iostream>

namespace morvath {
namespace {

// The guard's report of an error: its text and a line end on standard error; a failed run's status.
int reportedFailure(const std::exception& error) {
  std::cerr << error.what() << std::endl;
  return 1;
}

} // namespace

int exitStatusOf(const std::function<void()>& program) {
  try {
    program();
  } catch (const RunStopped& stop) {
    std::cerr << stop.what() << std::endl;
    return stoppedStatus;
  } catch (const velda::Exception& error) {
    return reportedFailure(error);
  } catch (const EnergyMismatch& error) {
    return reportedFailure(error);
  }
  return 0;
}

} // namespace morvath
