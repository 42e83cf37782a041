#include "Exception.h"
#include "MorvathSys.h"
#include "Process.h"
#include "ResultFile.h"
#include "TrajectoryBuffer.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace morvath;

std::string energyRow(long sweep, const MorvathSys& sys) {
  std::string row;
  sys.appendEnergyRow(row, sweep);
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
    EXPECT_EQ(std::string(error.what()),
              "Morvath: another run is writing in the folder of " + path +
                  " (it is locked); wait for it or run in another folder");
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

TEST(ResultFile, FailedWriteNamesTheSystemsReasonAndKeepsWholeText) {
  // A size limit refuses the write as a full disk would; SIGXFSZ would end the test instead.
  const testing_support::TempDir dir;
  const std::string path = (dir.path() / "et.dat").string();
  const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit previous{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
  rlimit small = previous;
  small.rlim_cur = 10;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  std::string error = "the write passed";
  {
    ResultFile file = ResultFile::locked(path);
    file.append("row 1\n");
    try {
      file.append("row 2\n");
    } catch (const velda::Exception& thrown) {
      error = thrown.what();
    }
  }
  ::setrlimit(RLIMIT_FSIZE, &previous);
  std::signal(SIGXFSZ, previousHandler);
  EXPECT_EQ(error, "Morvath: could not write " + path + ": File too large");
  EXPECT_EQ(testing_support::readFile(path), "row 1\n");
}

// Anything but a regular file under a result file's name: opening a FIFO for writing would
// wait for a reader for ever, a device would swallow the rows.
TEST(ResultFile, RefusesAnythingButARegularFileWithoutWaiting) {
  struct Case {
    const char* what;
    ResultFile (*open)(const std::string& name, const char* program);
    void (*place)(const std::string& path);
  };
  const auto fifo = [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); };
  const auto device = [](const std::string& path) {
    std::filesystem::create_symlink("/dev/full", path);
  };
  for (const Case& c : {Case{"locked FIFO", ResultFile::locked, fifo},
                        Case{"locked device", ResultFile::locked, device},
                        Case{"created FIFO", ResultFile::created, fifo},
                        Case{"draft over a FIFO", ResultFile::draft, fifo},
                        Case{"draft over a device", ResultFile::draft, device}}) {
    SCOPED_TRACE(c.what);
    const testing_support::TempDir dir;
    const std::string path = (dir.path() / "result.dat").string();
    c.place(path);
    try {
      c.open(path, "Morvath");
      ADD_FAILURE() << "opened";
    } catch (const velda::Exception& error) {
      EXPECT_EQ(std::string(error.what()),
                "Morvath: " + path +
                    " is not a regular file (a FIFO, a device or a folder); remove it or use "
                    "another folder");
    }
  }
}

TEST(ResultFile, DraftNeverWritesThroughWhatStandsUnderItsTemporaryName) {
  // A symlink (to a file or to nowhere) or a hard link under the temporary name: the file they
  // reach keeps its text, and nothing appears where a dangling one points.
  struct Case {
    const char* what;
    void (*place)(const std::filesystem::path& temporary, const std::filesystem::path& target);
  };
  for (const Case& c : {Case{"symlink",
                             [](const auto&temporary, const auto&target) {
                               std::filesystem::create_symlink(target, temporary);
                             }},
                        Case{"dangling symlink",
                             [](const auto&temporary, const auto&target) {
                               std::filesystem::remove(target);
                               std::filesystem::create_symlink(target, temporary);
                             }},
                        Case{"hard link", [](const auto&temporary, const auto&target) {
                               std::filesystem::create_hard_link(target, temporary);
                             }}}) {
    SCOPED_TRACE(c.what);
    const testing_support::TempDir dir;
    const std::filesystem::path name = dir.path() / "energy_distribution.dat";
    const std::filesystem::path target = dir.path() / "precious";
    testing_support::writeFile(target, "precious text\n");
    const bool targetExisted = std::string(c.what) != "dangling symlink";
    c.place(name.string() + ".tmp", target);
    ResultFile draft = ResultFile::draft(name.string());
    draft.append("a whole histogram\n");
    draft.publish();
    EXPECT_EQ(testing_support::readFile(name), "a whole histogram\n");
    if (targetExisted) {
      EXPECT_EQ(testing_support::readFile(target), "precious text\n");
    } else {
      EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(target)));
    }
  }
}

TEST(ResultFile, TheLockHoldsTheFolderWhateverBecomesOfTheFile) {
  // Removing or renaming the locked file, or putting another in its place, must not let a
  // second writer into the folder.
  struct Case {
    const char* what;
    void (*change)(const std::filesystem::path& file);
  };
  for (const Case& c :
       {Case{"removed", [](const auto& file) { std::filesystem::remove(file); }},
        Case{"renamed",
             [](const auto& file) { std::filesystem::rename(file, file.string() + ".old"); }},
        Case{"replaced", [](const auto& file) {
               testing_support::writeFile(file.string() + ".new", "");
               std::filesystem::rename(file.string() + ".new", file);
             }}}) {
    SCOPED_TRACE(c.what);
    const testing_support::TempDir dir;
    const std::filesystem::path path = dir.path() / "et.dat";
    ResultFile holder = ResultFile::locked(path.string());
    c.change(path);
    EXPECT_THROW(ResultFile::locked(path.string()), velda::Exception);
    holder.close();
    EXPECT_NO_THROW(ResultFile::locked(path.string()));
  }
}

namespace {

// The calls the linker sends here instead (see CMakeLists.txt), logged in order.
std::vector<std::string> durabilityCalls;

std::string pathOf(int fd) {
  std::error_code error;
  return std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), error).string();
}

} // namespace

extern "C" {
int __real_fsync(int fd);
int __real_rename(const char* from, const char* to);
int __wrap_fsync(int fd) {
  durabilityCalls.push_back("fsync " + pathOf(fd));
  return __real_fsync(fd);
}
int __wrap_rename(const char* from, const char* to) {
  durabilityCalls.push_back(std::string("rename ") + from + " " + to);
  return __real_rename(from, to);
}
}

TEST(ResultFile, PublishedTextIsOnTheDiskBeforeItsNameAndTheNameAfter) {
  // After a power loss a renamed file whose text never reached the disk may be empty.
  const testing_support::TempDir dir;
  const std::string folder = std::filesystem::canonical(dir.path()).string();
  const std::string path = folder + "/summary.json";
  durabilityCalls.clear();
  ResultFile draft = ResultFile::draft(path);
  draft.append("{}\n");
  draft.publish();
  EXPECT_EQ(durabilityCalls,
            (std::vector<std::string>{"fsync " + path + ".tmp", "rename " + path + ".tmp " + path,
                                      "fsync " + folder}));
}
