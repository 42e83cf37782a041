// The program's error guard: what reaches standard error, and the exit status, for each way a
// run can end.
#include "Exception.h"
#include "ExitStatus.h"
#include "MorvathSys.h"
#include "StreamCapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <new>
#include <string>

namespace {

using testing_support::StreamCapture;

// A gas whose tracked energy (9) no longer matches its particles' (6), checked as the driver
// checks it before the first sweep.
void checkAnInconsistentGas() {
  int particles = 2, edge = 5, total = 100;
  MorvathSys gas(particles, edge, total);
  int steps = 3;
  gas.SetEnergySys(steps);
  gas.CheckEnergiesInt();
}

TEST(ErrorGuard, ReportsEachEndOnStandardErrorWithItsStatus) {
  struct Case {
    const char* name;
    std::function<void()> program;
    int status;
    std::string error;
  };
  for (const Case& c : {
           Case{"a complete run", [] {}, 0, ""},
           Case{"a refusal",
                [] { throw velda::Exception("Morvath", "no cycles specified (@cycles)"); }, 1,
                "Morvath: no cycles specified (@cycles)\n"},
           Case{"a gas whose energy no longer adds up", checkAnInconsistentGas, 1,
                "Error,  energy system  internal =! energy system  energy\n"},
       }) {
    SCOPED_TRACE(c.name);
    StreamCapture error(std::cerr);
    EXPECT_EQ(morvath::exitStatusOf(c.program), c.status);
    EXPECT_EQ(error.str(), c.error);
  }
}

TEST(ErrorGuard, LetsOtherExceptionsPass) {
  StreamCapture error(std::cerr);
  EXPECT_THROW(morvath::exitStatusOf([] { throw std::bad_alloc(); }), std::bad_alloc);
  EXPECT_EQ(error.str(), "");
}

} // namespace
