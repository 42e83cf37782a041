// Reading a run's two files: the files of a real run, faults of every kind reported by file and
// line, and parameters that do not belong to the files.
#include "Exception.h"
#include "Process.h"
#include "ResultFileHeaders.h"
#include "RunAnalysis.h"
#include "RunFiles.h"
#include "RunPath.h"
#include "RunRecord.h"

#include <gtest/gtest.h>
#include <zstd.h>

#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace morvath::analysis;
using testing_support::TempDir;
using testing_support::writeFile;

using testing_support::distributionHeader;
using testing_support::trajectoryHeader;

// Five particles, three blocks, sampled after the first, histogram edge 7. Particle 0 holds at
// most 40 - 4 · 3 - 1 = 27, so no quantum number reaches 6 (36 + 1 + 1 > 27): the histogram
// holds every sampled sweep.
const RunParameters smallRun{5, 3, 7, 0, 40};

fs::path simulateSmallRun(const TempDir& dir) {
  const fs::path folder = dir.path() / "run";
  const auto result =
      runSimulation(folder, runWords(smallRun.particles, smallRun.cycles, smallRun.maxEnergy,
                                     smallRun.equilibration, smallRun.totEnergy, 9));
  EXPECT_EQ(result.exitStatus, 0) << result.err;
  return folder;
}

// What an exception's message says, or "no exception".
std::string errorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const velda::Exception& error) {
    return error.what();
  }
  return "no exception";
}

TEST(RunFiles, ReadsTheFilesOfARealRun) {
  const TempDir dir;
  const fs::path folder = simulateSmallRun(dir);
  const RunData data = readRun(folder, smallRun, lawOf(smallRun));
  EXPECT_EQ(data.sweeps, 3000);
  EXPECT_FALSE(data.cutOff);
  std::int64_t histogramTotal = 0;
  for (const StateCount& row : data.histogram)
    histogramTotal += row.count;
  EXPECT_EQ(histogramTotal, 2000);
  EXPECT_EQ(data.batches.samples(), 2000);
  EXPECT_EQ(data.batches.outside(), 0);
  ASSERT_EQ(data.trajectory.size(), 3000u); // fewer than the plot's limit: every sweep
  EXPECT_EQ(data.trajectory.back().sweep, 3000);
}

std::string readBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string compressed(const std::string& text) {
  std::string packed(ZSTD_compressBound(text.size()), '\0');
  packed.resize(ZSTD_compress(packed.data(), packed.size(), text.data(), text.size(), 3));
  return packed;
}

// A study keeps a run's trajectory as et.dat.zst: read where et.dat is not, with the same rows,
// and its own faults named.
TEST(RunFiles, ReadsACompressedTrajectory) {
  const TempDir dir;
  const fs::path folder = simulateSmallRun(dir);
  const RunData plain = readRun(folder, smallRun, lawOf(smallRun));
  const std::string whole = compressed(readBytes(folder / "et.dat"));
  fs::remove(folder / "et.dat");
  struct Case {
    const char* name;
    std::string bytes;
    const char* says; // nullptr: read as et.dat was
  };
  for (const Case& c : {Case{"whole", whole, nullptr},
                        Case{"cut off", whole.substr(0, whole.size() / 2), "the file is cut off"},
                        Case{"not zstd", "et.dat, not compressed", "is not whole zstd data"}}) {
    SCOPED_TRACE(c.name);
    writeFile(folder / "et.dat.zst", c.bytes);
    if (c.says == nullptr) {
      const RunData read = readRun(folder, smallRun, lawOf(smallRun));
      EXPECT_EQ(read.sweeps, plain.sweeps);
      EXPECT_EQ(read.trajectory.size(), plain.trajectory.size());
      EXPECT_EQ(read.trajectory.back().energy, plain.trajectory.back().energy);
      EXPECT_EQ(read.batches.samples(), plain.batches.samples());
    } else {
      const std::string error = errorOf([&] { readRun(folder, smallRun, lawOf(smallRun)); });
      EXPECT_NE(error.find("et.dat.zst"), std::string::npos) << error;
      EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
  }
}

TEST(RunFiles, RefusesParametersOfAnotherRun) {
  const TempDir dir;
  const fs::path folder = simulateSmallRun(dir);
  struct Case {
    RunParameters run;
    const char* named;
  };
  // Edge 4 drops the states with a 4 or 5, which a run at this total visits.
  for (const Case& c : {Case{{5, 4, 7, 0, 40}, "@cycles"}, Case{{5, 3, 7, 1, 40}, "@equilibration"},
                        Case{{5, 3, 4, 0, 40}, "@MaxEnergy"}})
    EXPECT_NE(errorOf([&] { readRun(folder, c.run, lawOf(c.run)); }).find(c.named),
              std::string::npos)
        << c.named;
}

TEST(RunFiles, ReportsFaultsByFileAndLine) {
  struct Case {
    const char* file;
    std::string content; // "-": no file at all, "folder" a folder, "fifo" a FIFO
    const char* says;
    RunParameters run = smallRun; // the parameters the file is read with
  };
  // Edge 3 holds the states of numbers 1 and 2 only: energies 3, 6, 9 and 12.
  const RunParameters edgeThree{5, 3, 3, 0, 40};
  const std::string row =
      "              1              3              1              1              1\n";
  const std::vector<Case> cases = {
      {"et.dat", "-", "cannot be opened"},
      {"et.dat", "folder", "is a folder, not a file of the run"},
      {"et.dat", "#Energy distribution for ideal quantum gas\n#\n" + row,
       "line 1: expected the header"},
      {"et.dat", "#Energy trajectory for ideal quantum gas\n",
       "line 2: expected the column header"},
      {"et.dat", "", "is empty: the run stopped before writing anything"},
      {"et.dat", trajectoryHeader, "holds no sweeps: the run stopped before its first rows"},
      {"et.dat", trajectoryHeader + "  1  3  1", "holds no whole row: the run was cut off"},
      {"et.dat", trajectoryHeader + std::string("1 3 1 1 \0\x1b[2J\n", 14),
       "found \"1 3 1 1 \\x00\\x1b[2J\""},
      {"et.dat", trajectoryHeader + "1 3 1 1 x\n", "line 3: expected 5 whole numbers"},
      {"et.dat", trajectoryHeader + "1 3 1 1\n", "line 3: expected 5 whole numbers"},
      {"et.dat", trajectoryHeader + "1 3 1 1 1 7\n", "line 3: more than 5 numbers"},
      {"et.dat", trajectoryHeader + "1 99999999999 1 1 1\n", "line 3: expected 5 whole numbers"},
      {"et.dat", trajectoryHeader + row + "3 3 1 1 1\n", "line 4: sweep 3 where sweep 2"},
      {"et.dat", trajectoryHeader + "1 4 1 1 1\n", "line 3: energy 4 is not"},
      {"et.dat", trajectoryHeader + "1 2 0 1 1\n", "line 3: quantum numbers must be at least 1"},
      {"et.dat", "fifo", "is not a regular file"},
      // Particle 0 holds at most 40 - 4 · 3 - 1 = 27.
      {"et.dat", trajectoryHeader + row + "2 30 5 2 1\n",
       "line 4: energy 30 is above 27, the most particle 0 holds at @TotEnergy 40 and "
       "@particles 5"},
      {"et.dat", trajectoryHeader + "1 27 5 1 1\n", "no exception"},
      {"energy_distribution.dat", "-", "cannot be opened"},
      {"energy_distribution.dat", trajectoryHeader, "line 1: expected the header"},
      {"energy_distribution.dat", distributionHeader + "2 5\n", "line 3: energy 2 is below"},
      {"energy_distribution.dat", distributionHeader + "3 5\n6 0\n", "line 4: count 0"},
      {"energy_distribution.dat", distributionHeader + "3 5 7\n", "line 3: more than 2 numbers"},
      {"energy_distribution.dat", distributionHeader + "3 five\n", "line 3: expected 2 whole"},
      {"energy_distribution.dat", "fifo", "is not a regular file"},
      {"energy_distribution.dat", distributionHeader + "3 5\n28 1\n",
       "line 4: energy 28 is above 27"},
      {"energy_distribution.dat", distributionHeader + "3 5\n19 1\n",
       "line 4: energy 19 lies outside the histogram's edge: below @MaxEnergy 3 no state has more "
       "than 12",
       edgeThree},
      // 3² + 1 + 1 = 11 needs a 3, which edge 3 leaves out; 8 is no state's energy at all.
      {"energy_distribution.dat", distributionHeader + "3 5\n11 1\n",
       "line 4: energy 11 is that of no state inside the histogram's edge", edgeThree},
      {"energy_distribution.dat", distributionHeader + "3 5\n6 2\n8 1\n",
       "line 5: energy 8 is that of no state inside the histogram's edge"},
      {"energy_distribution.dat", distributionHeader + "3 5\n12 2\n", "no exception", edgeThree},
  };
  for (const Case& c : cases) {
    const TempDir dir;
    const fs::path file = dir.path() / c.file;
    SCOPED_TRACE(c.file + (": " + c.content.substr(0, 80)));
    if (c.content == "folder")
      fs::create_directory(file);
    else if (c.content == "fifo")
      ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    else if (c.content != "-")
      writeFile(file, c.content);
    const std::string error = errorOf([&] {
      if (std::string(c.file) == "et.dat")
        readTrajectory(file, c.run, [](const SweepRecord&) {});
      else
        readDistribution(file, c.run);
    });
    if (std::string(c.says) != "no exception") {
      EXPECT_EQ(error.rfind(file.string() + ": ", 0), 0u) << error;
    }
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
  }
}

TEST(RunAnalysis, RefusesARunWithNothingSampled) {
  // Two blocks and equilibration 1: block 1 is the last and is not sampled either; the largest
  // equilibration must not wrap around into a sampled block.
  for (const int equilibration : {1, 2147483647}) {
    const RunParameters run{1, 2, 5, equilibration, 10};
    RunRecorder recorder(run, lawOf(run));
    for (int i = 0; i < 2000; ++i)
      recorder.add({3, 1, 1, 1});
    const RunData data = recorder.finish({}, false);
    EXPECT_EQ(data.batches.samples(), 0) << equilibration;
    const std::string error = errorOf([&] { analyseRun(run, lawOf(run), data); });
    EXPECT_NE(error.find("no sweep was sampled: @equilibration " + std::to_string(equilibration) +
                         " leaves no block of @cycles 2"),
              std::string::npos)
        << error;
  }
}

TEST(RunFiles, ACutRunIsAnalysedOnItsWholeRows) {
  // A kill while a row was written: et.dat ends inside a row and the histogram never came.
  const TempDir dir;
  const fs::path folder = simulateSmallRun(dir);
  std::string trajectory = testing_support::readFile(folder / "et.dat");
  const std::size_t rowLength = trajectory.size() / 3000; // rows of equal width after a header
  trajectory.resize(trajectory.size() - 1000 * rowLength - 30);
  writeFile(folder / "et.dat", trajectory);
  fs::remove(folder / "energy_distribution.dat");
  const RunData data = readRun(folder, smallRun, lawOf(smallRun));
  EXPECT_TRUE(data.cutOff);
  EXPECT_LT(data.sweeps, 2000);
  EXPECT_GT(data.sweeps, 1990);
  EXPECT_EQ(data.batches.samples(), data.sweeps - 1000);
  std::int64_t histogramTotal = 0;
  for (const StateCount& row : data.histogram)
    histogramTotal += row.count;
  EXPECT_EQ(histogramTotal, data.batches.samples());
}

TEST(RunFiles, ARecordThatIsNoRegularFileIsRefusedWithoutWaiting) {
  // A FIFO would keep the reader waiting for a writer for ever.
  struct Case {
    const char* what;
    void (*place)(const fs::path& record);
  };
  for (const Case& c :
       {Case{"FIFO", [](const fs::path& record) { ASSERT_EQ(::mkfifo(record.c_str(), 0600), 0); }},
        Case{"device", [](const fs::path& record) { fs::create_symlink("/dev/zero", record); }},
        Case{"folder", [](const fs::path& record) { fs::create_directory(record); }}}) {
    SCOPED_TRACE(c.what);
    const TempDir dir;
    c.place(dir.path() / "run.json");
    EXPECT_EQ(errorOf([&] { morvath::readRunRecord(dir.path()); }),
              (dir.path() / "run.json").string() +
                  ": is not a regular file (a FIFO, a device or a folder), so not a record");
  }
}

TEST(RunFiles, ACutRowBesideACompleteHistogramIsRefused) {
  // The run writes its histogram after its last row: these two files are not of one run.
  const TempDir dir;
  const fs::path folder = simulateSmallRun(dir);
  std::string trajectory = testing_support::readFile(folder / "et.dat");
  trajectory.resize(trajectory.size() - 30); // inside the last row, sweep 3000 on line 3002
  writeFile(folder / "et.dat", trajectory);
  EXPECT_EQ(errorOf([&] { readRun(folder, smallRun, lawOf(smallRun)); }),
            (folder / "et.dat").string() +
                ": line 3002: the row is cut off, but energy_distribution.dat beside it is "
                "complete: the run ended before writing it, so the two files are not of one run");
}

} // namespace
