// The progress line's text, and what it writes when standard error is not a terminal (a batch
// job's log): the time is handed to it, so no test waits.
#include "ProgressLine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

namespace {

using morvath::ProgressLine;
using std::chrono::minutes;
using std::chrono::seconds;

TEST(ProgressText, DurationsAsHoursMinutesSeconds) {
  const struct {
    double seconds;
    const char* shown;
  } cases[] = {
      {0, "0:00:00"},      {0.4, "0:00:00"},      {0.5, "0:00:01"},    {59.4, "0:00:59"},
      {59.6, "0:01:00"},   {61, "0:01:01"},       {3599.5, "1:00:00"}, {4084, "1:08:04"},
      {36000, "10:00:00"}, {363599, "100:59:59"}, {-3, "0:00:00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seconds);
    EXPECT_EQ(morvath::clockTime(c.seconds), c.shown);
  }
}

TEST(ProgressText, PercentMovesFromTheFirstSecond) {
  const struct {
    std::int64_t sweeps, planned;
    double elapsed;
    const char* shown;
  } cases[] = {
      // 241 sweeps a second of a million: a hundredth of a percent shows after a second.
      {241, 1000000, 1,
       "sweep 241 of 1000000 (0.02%), 241 sweeps/s, 0:00:01 elapsed, 1:09:08 left"},
      {13672, 1000000, 56.73,
       "sweep 13672 of 1000000 (1.3%), 241 sweeps/s, 0:00:57 elapsed, 1:08:13 left"},
      // Rounded down: never 100% before the end, never a decimal that is not there yet.
      {999999, 1000000, 100,
       "sweep 999999 of 1000000 (99%), 10000 sweeps/s, 0:01:40 elapsed, "
       "0:00:00 left"},
      {99, 1000, 1, "sweep 99 of 1000 (9.9%), 99 sweeps/s, 0:00:01 elapsed, 0:00:09 left"},
      {1000, 1000, 2, "sweep 1000 of 1000 (100%), 500 sweeps/s, 0:00:02 elapsed, 0:00:00 left"},
      // A gas so large that a sweep takes seconds.
      {3, 20000, 7.5, "sweep 3 of 20000 (0.01%), 0.4 sweeps/s, 0:00:08 elapsed, 13:53:13 left"},
      // No rate before any time has passed: no time left either.
      {1, 20000, 0, "sweep 1 of 20000 (0.00%), 0 sweeps/s, 0:00:00 elapsed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    EXPECT_EQ(morvath::progressText(c.sweeps, c.planned, c.elapsed), c.shown);
  }
}

// A continued run's rate counts only its own sweeps: 500000 done before, 1000 in 10 s here.
TEST(ProgressText, ContinuedRunCountsOnlyItsOwnSweeps) {
  EXPECT_EQ(morvath::progressText(501000, 1000000, 10, 500000),
            "sweep 501000 of 1000000 (50%), 100 sweeps/s, 0:00:10 elapsed, 1:23:10 left");
}

// What a ProgressLine wrote into a file standing for standard error.
class WrittenProgress : public testing::Test {
protected:
  std::string written() {
    std::fflush(file.get());
    std::rewind(file.get());
    std::string text;
    for (int c = std::fgetc(file.get()); c != EOF; c = std::fgetc(file.get()))
      text += static_cast<char>(c);
    return text;
  }

  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file{std::tmpfile(), &std::fclose};
};

TEST_F(WrittenProgress, LogGetsAPlainLineAfterAMinuteThenEachTenthOrTenMinutes) {
  {
    ProgressLine progress(100000, 30, ProgressLine::Style::log, file.get());
    progress.showAt(900, seconds(59)); // a run of a minute's length says nothing
    EXPECT_EQ(written(), "");
    progress.showAt(1000, seconds(60));
    EXPECT_EQ(written(), "Morvath: sweep 1000 of 100000 (1.0%), 16.7 sweeps/s, 0:01:00 elapsed, "
                         "1:39:00 left\n");
    progress.showAt(9999, minutes(9)); // neither a new tenth nor ten minutes
    progress.showAt(10000, minutes(10));
    progress.showAt(15000, minutes(19));
    progress.showAt(16000, minutes(20)); // ten minutes since the last line
    progress.showAt(19999, minutes(21));
    progress.showAt(25000, minutes(22)); // two tenths at once: one line
  }
  // No \r or erasing: whole lines, nothing written at the end.
  EXPECT_EQ(written(),
            "Morvath: sweep 1000 of 100000 (1.0%), 16.7 sweeps/s, 0:01:00 elapsed, 1:39:00 left\n"
            "Morvath: sweep 10000 of 100000 (10%), 16.7 sweeps/s, 0:10:00 elapsed, 1:30:00 left\n"
            "Morvath: sweep 16000 of 100000 (16%), 13.3 sweeps/s, 0:20:00 elapsed, 1:45:00 left\n"
            "Morvath: sweep 25000 of 100000 (25%), 18.9 sweeps/s, 0:22:00 elapsed, 1:06:00 left\n");
}

TEST_F(WrittenProgress, TerminalLineRedrawnAtMostFourTimesASecondAndErasedAtTheEnd) {
  const std::string erase = "\r\033[K";
  {
    ProgressLine progress(1000, 30, ProgressLine::Style::terminal, file.get());
    progress.showAt(10, std::chrono::milliseconds(100));
    progress.showAt(20, std::chrono::milliseconds(200)); // too soon
    progress.showAt(40, std::chrono::milliseconds(400));
  }
  EXPECT_EQ(written(),
            erase + "sweep 10 of 1000 (1.0%), 100 sweeps/s, 0:00:00 elapsed, 0:00:10 left" + erase +
                "sweep 40 of 1000 (4.0%), 100 sweeps/s, 0:00:00 elapsed, 0:00:10 left" + erase);
}

TEST_F(WrittenProgress, ShortRunOnATerminalStaysSilent) {
  {
    ProgressLine progress(1000, 30, ProgressLine::Style::terminalWhenLong, file.get());
    progress.showAt(100, std::chrono::milliseconds(400)); // not judged yet
    progress.showAt(400, std::chrono::milliseconds(600)); // 1.5 s in all: short
    progress.showAt(900, seconds(3));
  }
  EXPECT_EQ(written(), "");
  {
    ProgressLine progress(1000, 30, ProgressLine::Style::terminalWhenLong, file.get());
    progress.showAt(100, std::chrono::milliseconds(600)); // 6 s in all: shown
  }
  EXPECT_NE(written().find("sweep 100 of 1000 (10%)"), std::string::npos);
}

} // namespace
