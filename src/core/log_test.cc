// Unit tests of the log: the line of every kind, dates, and logging switched off.
#include "core/log.h"

#include <gtest/gtest.h>

#include <string>

#include "core/settings.h"
#include "os/platform.h"
#include "support/harness.h"

namespace {

using testing_support::PathExists;
using testing_support::ReadFile;
using testing_support::TempDir;

using testing_support::StartLog;

// Writes log lines under a fixed clock and compares the whole file with the expected bytes. Lines
// wait in memory until the log is closed or flushed, so the tests read a file back through
// CloseAndRead, which closes first. After that call logging is off, and a further line needs a
// newly started log.
class LogLines : public testing_support::GlobalsTest {
 protected:
  std::string CloseAndRead(const std::string& path) { return testing_support::CloseLogAndRead(path); }

  TempDir tmp;
  testing_support::ScopedUtcClock clock_{"1997-03-05 14:07:09"};
};

TEST_F(LogLines, FormatOfEveryKind) {
  // The text is data: a % in it is written as it stands.
  const std::string text = "50% %s";
  struct Case {
    int kind;
    std::string expected;
  };
  // The double blank before "Start" and "Ende" comes from the version text, which ends in a blank,
  // and the tail, which begins with one. Kinds 0, 9 and -1 lie outside the enum and must leave the
  // file empty.
  const Case cases[] = {
      {1, "! 05.03.97 14:07:09 - 50% %s\r\n"},
      {2, "- 05.03.97 14:07:09 - 50% %s\r\n"},
      {3, "+ 05.03.97 14:07:09 - 50% %s V0.02l  Start\r\n"},
      {4, "+ 05.03.97 14:07:09 - 50% %s V0.02l  Ende\r\n\r\n"},
      {5, "? 05.03.97 14:07:09 - 50% %s \r\n"},
      {6, "! 05.03.97 14:07:09 - 50% %s \r\n"},
      {7, "+ 05.03.97 14:07:09 - 50% %s\r\n"},
      {8, "- 05.03.97 14:07:09 - 50% %s\r\n"},
      {0, ""},
      {9, ""},
      {-1, ""},
  };
  for (const Case& c : cases) {
    // Logs are appended to, so each kind gets a file of its own and the comparison covers the
    // entire content.
    std::string path = tmp / ("kind" + std::to_string(c.kind) + ".log");
    StartLog(path);
    WriteLog(text, static_cast<LogKind>(c.kind));
    EXPECT_EQ(CloseAndRead(path), c.expected) << "kind " << c.kind;
  }
}

TEST_F(LogLines, DateIsDayFirstAndTakenAtTheCall) {
  std::string path = tmp / "k.log";
  StartLog(path);
  // The time prefix is held for the second it was made in. Moving the clock between the two calls
  // proves that a new second rebuilds it, though both lines reach the disk together at the close.
  clock_.Set("2025-12-21 16:20:05");
  WriteLog("eins", LogKind::kAction);
  clock_.Set("2026-01-02 00:00:00");
  WriteLog("zwei", LogKind::kAction);
  EXPECT_EQ(CloseAndRead(path),
            "+ 21.12.25 16:20:05 - eins\r\n"
            "+ 02.01.26 00:00:00 - zwei\r\n");
}

// A line's date and time come from one reading of the clock: a line
// written in the last second of a day carries that day's date.
TEST_F(LogLines, DateAndTimeOfALineAreOneReadingOfTheClock) {
  std::string path = tmp / "k.log";
  StartLog(path);
  // Every reading of the clock a second later than the one before.
  clock_.Set("2012-07-15 23:59:59", 1);
  WriteLog("eins", LogKind::kAction);
  WriteLog("zwei", LogKind::kAction);
  EXPECT_EQ(CloseAndRead(path),
            "+ 15.07.12 23:59:59 - eins\r\n"
            "+ 16.07.12 00:00:00 - zwei\r\n");
}

TEST_F(LogLines, LinesAccumulateBehindEarlierRuns) {
  std::string path = tmp / "k.log";
  // The old file ends in the DOS end-of-file mark 1A, which has to go when the log is opened for
  // appending, or the new line would stand behind it.
  testing_support::WriteFile(path, "+ alt\r\n\r\n\x1a");
  StartLog(path);
  WriteLog("Kandu/2", LogKind::kStart);
  EXPECT_EQ(CloseAndRead(path), "+ alt\r\n\r\n+ 05.03.97 14:07:09 - Kandu/2 V0.02l  Start\r\n");
}

TEST_F(LogLines, NothingWrittenWhileLoggingIsOff) {
  std::string path = tmp / "k.log";
  for (int kind = 1; kind <= 8; ++kind) WriteLog("x", static_cast<LogKind>(kind));
  EXPECT_FALSE(PathExists(path));
  // Nor after the log files were closed.
  StartLog(path);
  // Closing also empties the list of streams, which is what makes WriteLog return early in the
  // loop below.
  CloseLogFiles();
  for (int kind = 1; kind <= 8; ++kind) WriteLog("x", static_cast<LogKind>(kind));
  EXPECT_EQ(ReadFile(path), "");
}

TEST_F(LogLines, FailedOpenDropsLines) {
  StartLog(tmp / "no/such/dir/k.log");
  for (int kind = 1; kind <= 8; ++kind) WriteLog("x", static_cast<LogKind>(kind));
  EXPECT_FALSE(PathExists(tmp / "no"));
}

}  // namespace
