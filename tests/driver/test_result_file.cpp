#include "Exception.h"
#include "MorvathSys.h"
#include "Process.h"
#include "ResultFile.h"
#include "TrajectoryBuffer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

using namespace morvath;

std::string energyRow(long sweep, const MorvathSys& sys) {
  std::string row;
  sys.AppendEnergyRow(row, sweep);
  return row;
}

} // namespace

TEST(TrajectoryBuffer, HandsTheRowsToTheFileOnlyWhenWriting) {
  int particles = 2, edge = 3, totalEnergy = 100;
  const MorvathSys sys(particles, edge, totalEnergy);
  const testing_support::TempDir dir;
  const std::string path = (dir.path() / "et.dat").string();
  ResultFile file = ResultFile::created(path);
  TrajectoryBuffer rows(file, 6);
  rows.add(sys, 1);
  rows.add(sys, 2);
  EXPECT_EQ(testing_support::readFile(path), "");
  rows.write();
  EXPECT_EQ(testing_support::readFile(path), energyRow(1, sys) + energyRow(2, sys));
  rows.add(sys, 3);
  rows.write();
  rows.write();
  EXPECT_EQ(testing_support::readFile(path),
            energyRow(1, sys) + energyRow(2, sys) + energyRow(3, sys));
}

TEST(ResultFile, LockedKeepsTheContentUntilEmptied) {
  const testing_support::TempDir dir;
  const std::string path = (dir.path() / "et.dat").string();
  testing_support::writeFile(path, "an earlier run\n");
  ResultFile file = ResultFile::locked(path);
  EXPECT_EQ(testing_support::readFile(path), "an earlier run\n");
  file.empty();
  file.append("row\n");
  file.close();
  EXPECT_EQ(testing_support::readFile(path), "row\n");
  ResultFile::created(path).close();
  EXPECT_EQ(testing_support::readFile(path), "") << "created empties";
}

TEST(ResultFile, OneLockAtATimeUntilTheHolderCloses) {
  // flock locks belong to an open file, so two opens within one process exclude each other too.
  const testing_support::TempDir dir;
  const std::string path = (dir.path() / "et.dat").string();
  ResultFile holder = ResultFile::locked(path);
  try {
    ResultFile::locked(path);
    ADD_FAILURE() << "a second lock was granted";
  } catch (const velda::Exception& error) {
    EXPECT_EQ(std::string(error.what()), "Morvath: another run is writing in this folder (" + path +
                                             " is locked); wait for it or run in another folder");
  }
  holder.close();
  EXPECT_NO_THROW(ResultFile::locked(path));
}

TEST(ResultFile, DraftAppearsUnderItsNameOnlyWhenPublished) {
  const testing_support::TempDir dir;
  const std::string path = (dir.path() / "energy_distribution.dat").string();
  testing_support::writeFile(path, "an earlier histogram\n");
  {
    ResultFile unfinished = ResultFile::draft(path);
    unfinished.append("part of a histogram\n");
  }
  EXPECT_EQ(testing_support::readFile(path), "an earlier histogram\n");
  EXPECT_FALSE(std::filesystem::exists(path + ".tmp")) << "an unpublished draft is removed";
  ResultFile finished = ResultFile::draft(path);
  finished.append("a whole histogram\n");
  EXPECT_EQ(testing_support::readFile(path), "an earlier histogram\n");
  finished.publish();
  EXPECT_EQ(testing_support::readFile(path), "a whole histogram\n");
  EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
}

TEST(ResultFile, FailedWriteNamesTheSystemsReason) {
  ResultFile full = ResultFile::locked("/dev/full");
  full.empty();
  try {
    full.append("row\n");
    ADD_FAILURE() << "the write passed";
  } catch (const velda::Exception& error) {
    EXPECT_EQ(std::string(error.what()),
              "Morvath: could not write /dev/full: No space left on device");
  }
}
