/*
 * Checks the text a MorvathSys writes, character for character, against strings assembled by hand,
 * and separately that a signal raised during the life of a HeldSignals arrives once that object is
 * gone. exampleSystem drives a small gas through chosen moves, so that its numbers and histogram
 * are known; the first test pins them down because writer tests build their expected rows on them.
 * Small helpers capture each writer's output in a string. Cases that need another size, or a count
 * near the limit of int, build their own gas.
 */
#include "HeldSignals.h"
#include "Process.h"
#include "system_helpers.h"

#include <gtest/gtest.h>

#include <climits>
#include <csignal>
#include <sstream>
#include <string>

namespace {

using namespace morvath;

// Particle 0 at (1, 2, 1), particle 1 at (1, 1, 1); histogram of edge 3 with the counts 4 at
// [1][1][1], 7 at [1][2][1] and 2 at [2][1][1], gathered by sampling sweeps.
MorvathSys exampleSystem() {
  MorvathSys sys = makeSystem(2, 3, 100);
  const auto sampleTimes = [&sys](int times) {
    for (int i = 0; i < times; ++i) {
      // An empty trial list moves nothing, but counter 1 exceeds equilibration 0, so the unchanged
      // state is still sampled once.
      sys.applySweep({}, 1, 0);
    }
  };
  sampleTimes(4);                     // 4 at (1, 1, 1)
  sys.applySweep({{0, 1, +1}}, 1, 0); // 1 at (1, 2, 1)
  sampleTimes(6);                     // 7 at (1, 2, 1)
  sys.applySweep({{0, 1, -1}, {0, 0, +1}}, 1, 0);
  sampleTimes(1);                                 // 2 at (2, 1, 1)
  sys.applySweep({{0, 0, -1}, {0, 1, +1}}, 0, 0); // back to (1, 2, 1), not sampled
  return sys;
}

std::string energyRow(long sweep, const MorvathSys& sys) {
  std::ostringstream out;
  sys.WriteEnergy(out, sweep);
  return out.str();
}

std::string distribution(const MorvathSys& sys) {
  std::ostringstream out;
  sys.WriteEneDist(out);
  return out.str();
}

std::string frame(const MorvathSys& sys, int number) {
  std::ostringstream out;
  sys.WriteFrame(out, number);
  return out.str();
}

} // namespace

TEST(ExampleSystem, HoldsTheStateTheWriterTestsAssume) {
  const MorvathSys sys = exampleSystem();
  EXPECT_EQ(sys.GetMatrixParticles(), (Eigen::MatrixXi(2, 3) << 1, 2, 1, 1, 1, 1).finished());
  const boost::multi_array<std::int64_t, 3> hist = sys.GetPositionHist();
  EXPECT_EQ(hist[1][1][1], 4);
  EXPECT_EQ(hist[1][2][1], 7);
  EXPECT_EQ(hist[2][1][1], 2);
  // 4 + 7 + 2 = 13, so no counts lie in cells other than these three.
  EXPECT_EQ(histogramTotal(hist), 13);
}

TEST(WriteEnergy, WritesSweepEnergyAndNumbersOfParticleZeroFifteenWide) {
  MorvathSys sys = exampleSystem();
  struct Case {
    long sweep;
    std::string row;
  };
  // Energy 1 + 4 + 1 = 6. A sweep number beyond 2^31 keeps all its digits; 15 digits fill the
  // field, a sixteenth widens it.
  const std::string numbers =
      spaces(14) + "6" + spaces(14) + "1" + spaces(14) + "2" + spaces(14) + "1\n";
  // The system stays the same, so only the first field differs between rows. A minus sign uses up
  // width too: 12 spaces and "-12" make 15. The LONG_MAX and LONG_MIN rows presume a 64-bit long.
  for (const Case& c :
       {Case{1, spaces(14) + "1" + numbers}, Case{10, spaces(13) + "10" + numbers},
        Case{99, spaces(13) + "99" + numbers}, Case{100, spaces(12) + "100" + numbers},
        Case{1000, spaces(11) + "1000" + numbers},
        Case{3000000000L, spaces(5) + "3000000000" + numbers},
        Case{999999999999999L, "999999999999999" + numbers},
        Case{1000000000000000L, "1000000000000000" + numbers},
        Case{-12, spaces(12) + "-12" + numbers}, Case{LONG_MAX, "9223372036854775807" + numbers},
        Case{LONG_MIN, "-9223372036854775808" + numbers}}) {
    SCOPED_TRACE(c.sweep);
    EXPECT_EQ(energyRow(c.sweep, sys), c.row);
    std::string rows = "kept\n";
    // Held to the same c.row as WriteEnergy, so the two ways of making a row must change together.
    sys.appendEnergyRow(rows, c.sweep);
    EXPECT_EQ(rows, "kept\n" + c.row) << "appended to what is there";
  }
}

TEST(HeldSignals, DeliversASignalSentMeanwhileAtTheEnd) {
  // Static, because the handler is a lambda without captures and could not reach a local variable
  // otherwise.
  static volatile sig_atomic_t received = 0;
  struct sigaction action {};
  action.sa_handler = [](int) { received = received + 1; };
  struct sigaction previous {};
  // Must succeed before the raise: by default SIGUSR1 ends the process, and the whole test run
  // with it.
  ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);
  {
    const HeldSignals held;
    raise(SIGUSR1);
    EXPECT_EQ(received, 0);
  }
  EXPECT_EQ(received, 1);
  // Puts the earlier handling back for later tests. The checks above are EXPECTs, so a failing one
  // still lets the test get here.
  sigaction(SIGUSR1, &previous, nullptr);
}

// Storage order means the last index runs fastest: [1][2][1] comes before [2][1][1], so the row
// with count 7 precedes the one with count 2.
TEST(WriteEneDist, OneRowPerOccupiedStateInStorageOrder) {
  // States (1,1,1), (1,2,1), (2,1,1): the last two have the same energy 6 and stay apart.
  const std::string expected = spaces(9) + "3" + spaces(9) + "4\n" + //
                               spaces(9) + "6" + spaces(9) + "7\n" + //
                               spaces(9) + "6" + spaces(9) + "2\n";
  EXPECT_EQ(distribution(exampleSystem()), expected);
}

TEST(WriteEneDist, WritesOnlyCellsCountedAtLeastOnce) {
  struct Case {
    const char* what;
    int edge;
    int samples; // of particle 0 at (1, 1, 1)
    std::string rows;
  };
  // With edge 0 even (1, 1, 1) lies outside the histogram, so three samples leave no row; with
  // edge 4 a single sample gives energy 3 and count 1.
  for (const Case& c : {Case{"empty histogram", 0, 3, ""}, Case{"nothing sampled", 4, 0, ""},
                        Case{"one sample", 4, 1, spaces(9) + "3" + spaces(9) + "1\n"}}) {
    MorvathSys sys = makeSystem(1, c.edge, 10);
    for (int i = 0; i < c.samples; ++i) {
      sys.applySweep({}, 1, 0);
    }
    EXPECT_EQ(distribution(sys), c.rows) << c.what;
  }
}

TEST(WriteEneDist, CountsPastTwoToThe31KeepTheirRows) {
  // A state seen 2^31 times: 2^31 sweeps of a 1-particle gas would take minutes, so the count
  // starts just below the largest 32-bit int and the last samples are real sweeps.
  MorvathSys sys = makeSystem(1, 3, 10);
  // The extents match the edge 3 passed to makeSystem, and the cells not set below start at zero.
  boost::multi_array<std::int64_t, 3> counts(boost::extents[3][3][3]);
  counts[1][1][1] = INT_MAX - 1;
  sys.SetPositionHist(counts);
  for (int i = 0; i < 3; ++i) {
    sys.applySweep({}, 1, 0); // particle 0 at (1, 1, 1)
  }
  EXPECT_EQ(sys.GetPositionHist()[1][1][1], std::int64_t{INT_MAX} + 2);
  // 2147483646 + 3 samples = 2147483649. Its ten digits fill the ten-wide field, so no space
  // separates it from the energy 3.
  EXPECT_EQ(distribution(sys), spaces(9) + "3" + "2147483649\n");
}

TEST(WriteFrame, WritesCountFrameAndOneLinePerParticle) {
  const std::string expected = "2\nFrame 7\n" + spaces(6) + "atom0" + spaces(9) + "1" + spaces(9) +
                               "2" + spaces(9) + "1\n" + //
                               spaces(6) + "atom1" + spaces(9) + "1" + spaces(9) + "1" + spaces(9) +
                               "1\n";
  EXPECT_EQ(frame(exampleSystem(), 7), expected);

  EXPECT_EQ(frame(makeSystem(1, 0, 10), 0), "1\nFrame 0\n" + spaces(6) + "atom0" + spaces(9) + "1" +
                                                spaces(9) + "1" + spaces(9) + "1\n");
}

// Index 12 is the first case here with two digits: it lengthens the line by one character instead
// of taking a space from the next field.
TEST(WriteFrame, ParticleIndexRunsIntoTheNextField) {
  const std::string text = frame(makeSystem(13, 0, 100), 2);
  std::istringstream lines(text);
  std::string line;
  int count = 0;
  std::string last;
  while (std::getline(lines, line)) {
    ++count;
    last = line;
  }
  // Two header lines and one per particle; the newline at the very end does not make getline
  // return another line.
  EXPECT_EQ(count, 2 + 13);
  EXPECT_EQ(last, spaces(6) + "atom12" + spaces(9) + "1" + spaces(9) + "1" + spaces(9) + "1");
}
