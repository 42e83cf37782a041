/*
 * Checks the gas's bookkeeping by building small systems with a particle count, a histogram edge
 * and a total energy, changing them through setters or hand-written moves, and comparing the
 * getters with numbers worked out by hand. The energy of the system is stored apart from the
 * particles' numbers, so several tests set the one without the other to see which of them a method
 * reads. Refused calls go through one helper that checks the message, and most of these tests then
 * read the state again to see that the refusal changed nothing.
 */
#include "Exception.h"
#include "StreamCapture.h"
#include "system_helpers.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <new>
#include <string>
#include <vector>

namespace {

using testing_support::StreamCapture;

// Runs `action`, expecting a velda::Exception from MorvathSys whose text contains `fragment`.
template <class Action> void expectRefusal(Action action, const std::string& fragment) {
  // An exception of another type is not caught here and leaves the helper, so it still fails the
  // test. ADD_FAILURE records the missing exception without throwing, so it cannot land in the
  // handler below.
  try {
    action();
    ADD_FAILURE() << "no exception; expected one mentioning \"" << fragment << "\"";
  } catch (const velda::Exception& error) {
    const std::string what = error.what();
    // rfind with position 0 can match only at the very start, so the prefix must open the message
    // and not merely occur in it.
    EXPECT_EQ(what.rfind("MorvathSys: ", 0), 0U) << what;
    EXPECT_NE(what.find(fragment), std::string::npos) << what;
  }
}

} // namespace

TEST(Construction, BuildsTheGroundState) {
  const MorvathSys sys = makeSystem(1, 5, 10);
  EXPECT_EQ(sys.GetNumPart(), 1);
  EXPECT_EQ(sys.GetTotEnergy(), 10);
  EXPECT_EQ(sys.GetEnergySys(), 3);
  EXPECT_EQ(sys.GetMatrixParticles(), Eigen::MatrixXi::Ones(1, 3));
  EXPECT_EQ(sys.GetTotMoves(), 0);
  EXPECT_EQ(sys.GetTotPos(), 0);
  EXPECT_EQ(sys.GetAcceptedMoves(), 0);
  const boost::multi_array<std::int64_t, 3> hist = sys.GetPositionHist();
  // The reported shape is the full edge, 5, although total energy 10 lets particle 0 reach only
  // the number 2 (10 - 1 - 2 = 7, root 2) and so needs just 3 cells a side.
  EXPECT_EQ(std::vector<std::size_t>(hist.shape(), hist.shape() + 3),
            (std::vector<std::size_t>{5, 5, 5}));
  EXPECT_EQ(histogramTotal(hist), 0);
  EXPECT_FALSE(sys.CheckEnergies());
}

TEST(Construction, PlacesEveryParticleAtOneOneOne) {
  const MorvathSys sys = makeSystem(7, 3, 100);
  EXPECT_EQ(sys.GetMatrixParticles(), Eigen::MatrixXi::Ones(7, 3));
  EXPECT_EQ(sys.GetEnergySys(), 21);
}

TEST(Construction, DefaultIsEmpty) {
  const MorvathSys sys;
  EXPECT_EQ(sys.GetNumPart(), 0);
  EXPECT_EQ(sys.GetTotEnergy(), 0);
  EXPECT_EQ(sys.GetEnergySys(), 0);
  EXPECT_EQ(sys.GetTotMoves() + sys.GetTotPos() + sys.GetAcceptedMoves(), 0);
  EXPECT_EQ(sys.GetMatrixParticles().size(), 0);
  EXPECT_EQ(sys.GetPositionHist().num_elements(), 0U);
}

TEST(Construction, HistogramEdgeZeroIsValid) {
  const MorvathSys sys = makeSystem(2, 0, 10);
  EXPECT_EQ(sys.GetPositionHist().num_elements(), 0U);
  EXPECT_EQ(sys.GetEnergySys(), 6);
}

TEST(Construction, RefusesImpossibleSystems) {
  struct Case {
    int particles, edge;
    const char* fragment;
  };
  for (const Case& c :
       {Case{0, 5, "at least 1 particle, not 0"}, Case{-4, 5, "at least 1 particle, not -4"},
        Case{2, -1, "histogram edge must be 0 or more, not -1"},
        // 3 · 715827883 is beyond INT_MAX: the ground-state energy is an int.
        Case{715827883, 1, "3 × 715827883 does not fit"}}) {
    SCOPED_TRACE(testing::Message() << c.particles << " particles, edge " << c.edge);
    expectRefusal([&c] { makeSystem(c.particles, c.edge, 1000); }, c.fragment);
  }
}

TEST(SetEnergySys, SetsThreeTimesTheTruncatedArgument) {
  MorvathSys sys = makeSystem(1, 1, 10);
  struct Case {
    double argument;
    int energy;
  };
  // Truncation goes toward zero: -2.9 becomes -2 and gives -6, where rounding down would give -9.
  for (const Case& c : {Case{2.9, 6}, Case{-2.9, -6}, Case{0.5, 0}, Case{4.0, 12}}) {
    double argument = c.argument;
    sys.SetEnergySys(argument);
    EXPECT_EQ(sys.GetEnergySys(), c.energy) << c.argument;
  }
  // 3 · 715827882 = 2147483646 is the largest multiple of 3 an int holds. The expected value is
  // worked out in 64 bits so that the test itself cannot overflow.
  for (int argument : {1, 0, -2, 715827882, -715827882}) {
    sys.SetEnergySys(argument);
    EXPECT_EQ(sys.GetEnergySys(), std::int64_t{3} * argument) << argument;
  }
}

TEST(SetEnergySys, RefusesEnergiesBeyondInt) {
  MorvathSys sys = makeSystem(1, 1, 10);
  // A product taken in 32 bits would hide the last case: 3 · INT_MAX wraps to 2147483645, which
  // looks like a valid energy.
  for (int argument : {715827883, -715827883, INT_MAX}) {
    expectRefusal([&] { sys.SetEnergySys(argument); }, "does not fit a 32-bit int");
  }
  // NaN compares false with every bound, so a check that only asks whether the value is too large
  // or too small would let it through.
  for (double argument : {715827883.0, 1e300, std::nan("")}) {
    expectRefusal([&] { sys.SetEnergySys(argument); }, "does not fit a 32-bit int");
  }
  EXPECT_EQ(sys.GetEnergySys(), 3) << "a refused value must leave the energy as it was";
}

TEST(FillPart, DealsStepsOfThreeRoundTheParticles) {
  // Each step raises all three numbers of the next particle in turn by 1.
  struct Case {
    int particles, steps;
    std::vector<int> perParticle; // the value of all three numbers of each particle
  };
  // The dealing starts from 0, not from the ground state's 1: one step among three particles
  // leaves two of them at 0. Five steps for two particles go 0, 1, 0, 1, 0, which gives 3 and 2.
  for (const Case& c : {Case{2, 2, {1, 1}}, Case{2, 3, {2, 1}}, Case{2, 5, {3, 2}},
                        Case{3, 1, {1, 0, 0}}, Case{1, 4, {4}}}) {
    MorvathSys sys = makeSystem(c.particles, 1, 1000);
    int steps = c.steps;
    sys.SetEnergySys(steps);
    sys.FillPart();
    Eigen::MatrixXi expected(c.particles, 3);
    for (int i = 0; i < c.particles; ++i) {
      expected.row(i).setConstant(c.perParticle[static_cast<std::size_t>(i)]);
    }
    EXPECT_EQ(sys.GetMatrixParticles(), expected) << c.particles << " particles, " << c.steps;
    // The stored energy counts steps, not squares. For 5 steps it stays 15, while the numbers 3
    // and 2 have squares adding up to 27 + 12 = 39.
    EXPECT_EQ(sys.GetEnergySys(), 3 * c.steps) << "FillPart leaves energySys alone";
  }
}

TEST(FillPart, RefusesStatesWhoseStepsCouldNeverEnd) {
  MorvathSys sys = makeSystem(2, 1, 1000);
  for (int steps : {0, -1}) {
    sys.SetEnergySys(steps);
    expectRefusal([&] { sys.FillPart(); },
                  "positive multiple of 3, not " + std::to_string(3 * steps));
  }

  // Moves change the energy by odd amounts: 3 + 3 + 5 = 11 is no multiple of 3.
  MorvathSys moved = makeSystem(1, 1, 1000);
  ASSERT_NO_FATAL_FAILURE(applyAccepted(moved, moves(0, 0, +1, 2)));
  ASSERT_EQ(moved.GetEnergySys(), 11);
  expectRefusal([&] { moved.FillPart(); }, "positive multiple of 3, not 11");
  // The refusal must come before the matrix is cleared, or the moved particle's 3 would be lost.
  EXPECT_EQ(moved.GetMatrixParticles(), (Eigen::MatrixXi(1, 3) << 3, 1, 1).finished());

  MorvathSys empty = makeSystem(2, 1, 1000);
  int none = 0;
  // The stored energy is still 6, a positive multiple of 3, so only the particle count can cause
  // this refusal.
  empty.SetNumPart(none);
  expectRefusal([&] { empty.FillPart(); }, "at least 1 particle, not 0");
}

TEST(SetPositionHist, KeepsCountsOfCellsInBothShapes) {
  MorvathSys sys = makeSystem(1, 3, 100);
  sys.applySweep({{0, 1, +1}}, 1, 0); // samples particle 0 at (1, 2, 1)
  int edge = 5;
  // Counts must move by their indices, not in storage order: cell (1, 2, 1) is element 16 of a
  // cube of edge 3 but element 36 of one of edge 5, where element 16 is (0, 3, 1).
  sys.SetPositionHist(edge);
  const boost::multi_array<std::int64_t, 3> hist = sys.GetPositionHist();
  EXPECT_EQ(hist.shape()[0], 5U);
  EXPECT_EQ(hist[1][2][1], 1);
  EXPECT_EQ(histogramTotal(hist), 1);
}

TEST(SetPositionHist, TakesCountsOfACubeOnly) {
  MorvathSys sys = makeSystem(1, 2, 100);
  boost::multi_array<std::int64_t, 3> cube(boost::extents[4][4][4]);
  // Three different indices, so that swapped axes would show.
  cube[1][2][3] = 5;
  sys.SetPositionHist(cube);
  EXPECT_EQ(sys.GetPositionHist(), cube);
  const boost::multi_array<std::int64_t, 3> flat(boost::extents[4][4][2]);
  expectRefusal([&] { sys.SetPositionHist(flat); }, "must be a cube");
  EXPECT_EQ(sys.GetPositionHist(), cube) << "a refused histogram keeps the old one";
}

TEST(SetPositionHist, RefusesEdgesBeyondMemory) {
  // A gas without particles has nothing to bound the cells by. 2^22 cubed is 2^66: a wrapping
  // product would be 0 and allocate nothing for 2^66 cells.
  MorvathSys sys;
  int small = 2;
  sys.SetPositionHist(small);
  // 2^21 cubed is 2^63 cells, a count that fits 64 bits, but at 8 bytes each the size is 2^66 and
  // would wrap to 0. The limit must therefore hold for bytes as well as for cells.
  for (int edge : {1 << 22, 1 << 21, INT_MAX}) {
    EXPECT_THROW(sys.SetPositionHist(edge), std::bad_alloc) << edge;
  }
  EXPECT_EQ(sys.GetPositionHist().shape()[0], 2U) << "a refused edge keeps the histogram";
  int negative = -1;
  expectRefusal([&] { sys.SetPositionHist(negative); }, "0 or more, not -1");
}

TEST(SetPositionHist, HoldsOnlyTheCellsParticleZeroCanReach) {
  // Particle 0 holds at most TotEnergy - 3 (N - 1) - 1, its other two numbers at least 1 each:
  // its largest number is the root of 2 less than that.
  struct Case {
    int particles, edge, totalEnergy;
    std::size_t extent;
  };
  // The extent is one more than the largest number, because cells are indexed by the number itself
  // and index 0 is held too.
  for (const Case& c : {Case{5, 1000, 50, 6},         // 37 - 2 = 35: numbers up to 5
                        Case{5, 4, 50, 4},            // the edge is the smaller
                        Case{1, 1000, 38, 6},         // 37 - 2 = 35 at N = 1 too
                        Case{1, 1000, 39, 7},         // 36: 6
                        Case{1, 1000, 40, 7},         // 37: still 6
                        Case{3, 100, 10, 2},          // 10 - 6 - 1 - 2 = 1: only number 1
                        Case{1, INT_MAX, 100, 10}}) { // 99 - 2 = 97: up to 9
    SCOPED_TRACE(testing::Message()
                 << c.particles << " particles, edge " << c.edge << ", total " << c.totalEnergy);
    const MorvathSys sys = makeSystem(c.particles, c.edge, c.totalEnergy);
    EXPECT_EQ(sys.histogramBytes(), c.extent * c.extent * c.extent * sizeof(std::int64_t));
    // The forecast must equal what is really held: for the first case 6 cubed · 8 = 1728 bytes of
    // histogram and 5 · 12 = 60 of particle numbers.
    EXPECT_EQ(MorvathSys::memoryNeeded(c.particles, c.edge, c.totalEnergy),
              sys.histogramBytes() +
                  std::size_t{3} * sizeof(int) * static_cast<std::size_t>(c.particles));
  }
}

TEST(SetPositionHist, WidensTheHeldCellsForAStateSetBeyondThem) {
  // A state set by hand beyond what the energy allows is still counted, inside the edge.
  MorvathSys sys = makeSystem(1, 20, 10); // numbers up to 2 held
  EXPECT_EQ(sys.histogramBytes(), 27 * sizeof(std::int64_t));
  int more = 1000;
  sys.SetTotEnergy(more);
  // The four steps cost 3 + 5 + 7 + 9 = 24, hence the raised total energy. The number 5 lies
  // beyond the held indices 0 to 2, so counting it without widening would write outside them.
  sys.applySweep({{0, 0, +1}, {0, 0, +1}, {0, 0, +1}, {0, 0, +1}}, 1, 0); // (5, 1, 1)
  const boost::multi_array<std::int64_t, 3> hist = sys.GetPositionHist();
  EXPECT_EQ(hist.shape()[0], 20U);
  EXPECT_EQ(hist[5][1][1], 1);
  EXPECT_EQ(histogramTotal(hist), 1);
}

TEST(TotalEnergyTooLow, TrueWhenTheDemonHasNothingAboveTheGroundState) {
  struct Case {
    int particles, totalEnergy;
    bool noRoom;
  };
  // The bound itself counts as too low: 3 for one particle leaves nothing, 4 leaves 1. In 32 bits
  // 3 · 800000000 would wrap to a negative number and seem to leave plenty.
  for (const Case& c : {Case{1, 3, true}, Case{1, 4, false}, Case{5, 15, true}, Case{5, 16, false},
                        Case{5, 0, true}, Case{5, -20, true},
                        // 3 · 715827882 = 2147483646 < INT_MAX; 3 · 800000000 exceeds int.
                        Case{715827882, INT_MAX, false}, Case{800000000, INT_MAX, true}}) {
    MorvathSys sys = makeSystem(1, 1, c.totalEnergy);
    int particles = c.particles;
    sys.SetNumPart(particles); // the count alone matters; no matrix of that size is needed
    SCOPED_TRACE(std::to_string(c.particles) + " particles, " + std::to_string(c.totalEnergy));
    EXPECT_EQ(sys.totalEnergyTooLow(), c.noRoom);
    // True means that there is no room, not that a check was passed.
    EXPECT_EQ(sys.CheckEnergies(), c.noRoom); // the name kept for compatibility
  }
}

TEST(CheckEnergiesInt, ReportsAConsistentEnergy) {
  const MorvathSys sys = makeSystem(1, 5, 10);
  StreamCapture out(std::cout);
  sys.CheckEnergiesInt();
  EXPECT_EQ(out.str(), "\tInitial System energy  : 3\n");
}

TEST(CheckEnergiesInt, StopsOnAMismatchWithoutAReport) {
  MorvathSys sys = makeSystem(2, 5, 100);
  int steps = 3;
  sys.SetEnergySys(steps); // 9, while the particles hold 6
  StreamCapture out(std::cout);
  try {
    sys.CheckEnergiesInt();
    ADD_FAILURE() << "a mismatch of 9 and 6 passed";
  } catch (const morvath::EnergyMismatch& error) {
    // The whole text is compared, spacing included, so any change to the message shows here.
    EXPECT_STREQ(error.what(), "Error,  energy system  internal =! energy system  energy");
  }
  EXPECT_EQ(out.str(), "");
}

TEST(CalcEnergy, ReportsTheRecomputedSum) {
  MorvathSys sys = makeSystem(1, 5, 100);
  // Raising the third number from 1 to 4 costs 3 + 5 + 7 = 15 on top of the ground state's 3.
  ASSERT_NO_FATAL_FAILURE(applyAccepted(sys, moves(0, 2, +1, 3))); // (1, 1, 4): 18
  int steps = 1;
  sys.SetEnergySys(steps); // the report recomputes and does not read energySys
  StreamCapture out(std::cout);
  sys.CalcEnergy();
  EXPECT_EQ(out.str(), "\tSystem Energy          : 18\n");
}

TEST(Sweep, RefusesToPriceNumbersBeyondTwoToThe23) {
  MorvathSys gas = makeSystem(1, 2, 10);
  int steps = 20000000; // a number of 2 · 10^7, energy 1.2 · 10^15 in play
  // The stored energy becomes 6 · 10^7, which fits an int, so setting and filling both succeed and
  // the refusal is left to the sweep, which has to price moves from the numbers themselves.
  gas.SetEnergySys(steps);
  gas.FillPart();
  int counter = 3;
  int equilibration = 2;
  expectRefusal([&] { gas.cycle(counter, equilibration, 1); }, "the gas holds too much energy");
}
