// Unit tests of the notice list: the check, the appended line, and the maintenance.
#include "files/notice_list.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "core/settings.h"
#include "core/run_state.h"
#include "support/harness.h"
#include "os/platform.h"

namespace {

using namespace std::string_literals;

using testing_support::MakeDir;
using testing_support::PathExists;
using testing_support::ReadFile;
using testing_support::ScopedUtcClock;
using testing_support::ScopedWorkingDir;
using testing_support::TempDir;
using testing_support::WriteFile;

// Works in a directory of its own, as the list files are in the current one.
class NoticeListTest : public testing_support::GlobalsTest {
 protected:
  void SetUp() override {
    GlobalsTest::SetUp();
    runState.currentEcho = "OLD.ECHO";
    settings.waitDays = 7;
    testing_support::StartLog(logPath);
  }
  void Today(const std::string& when) { clock_.Set(when); }
  static bool Allowed(const std::string& address) {
    runState.noticeAllowed = -1;
    CheckNoticeList(address);
    return runState.noticeAllowed == 1;
  }
  // The console text of one maintenance.
  static std::string Maintain() {
    testing::internal::CaptureStdout();
    MaintainNoticeList();
    fflush(stdout);
    return testing::internal::GetCapturedStdout();
  }
  std::string Log() { return testing_support::CloseLogAndRead(logPath); }
  std::string List() { return ReadFile(dir / "kandu.snd"); }
  std::string Archive() { return ReadFile(dir / "kandu.snk"); }

  ScopedUtcClock clock_{"2000-03-01 10:00:00"};
  TempDir dir;
  ScopedWorkingDir inDir_{dir.path};  // declared after dir: left before dir is removed
  TempDir logDir;
  std::string logPath = logDir / "kandu.log";
};

const char kLine[] = "01.03.2000 10:00:00 #OLD.ECHO @2:240/5\r\n";

TEST_F(NoticeListTest, LineBlocksForTheWaitingDays) {
  WriteFile("kandu.snd", kLine);
  const struct {
    const char* today;
    bool allowed;
  } days[] = {
      {"2000-03-01 00:00:00", false},
      {"2000-03-07 23:59:59", false},
      {"2000-03-08 00:00:00", true},
      {"2001-03-01 12:00:00", true},
  };
  for (const auto& day : days) {
    SCOPED_TRACE(day.today);
    Today(day.today);
    EXPECT_EQ(Allowed("2:240/5"), day.allowed);
  }
  EXPECT_EQ(runState.noticeListDate, "01.03.2001 12:00:00");
}

TEST_F(NoticeListTest, NoListAllowsEveryNotice) {
  Today("2000-03-02 08:09:10");
  EXPECT_TRUE(Allowed("2:240/5"));
  EXPECT_EQ(runState.noticeListDate, "02.03.2000 08:09:10");
  EXPECT_FALSE(PathExists(dir / "kandu.snd"));
}

TEST_F(NoticeListTest, LinesMatchOnEchoAndAddressTogether) {
  WriteFile("kandu.snd",
            "01.01.1999 10:00:00 #OLD.ECHO @2:240/5\r\n"  // long expired
            "  28.02.2000 23:00:00 #old.echo @2:240/5\r\n"  // lower case, indented
            "\r\n"
            "01.03.2000 10:00:00 #OLD.ECHO @2:240/55\r\n"
            "01.03.2000 10:00:00 #OTHER.ECHO @2:240/6\r\n"
            "01.03.2000 10:00:00 #OLD.ECHO @2:240/7.1   \r\n"
            "01.03.00 10:00:00 #OLD.ECHO @2:240/8\r\n"      // two-digit year
            "01.03.2000 10:00:00 #OLD@ECHO @2:240/9\r\n"
            "01.03.2000 10:00:00 #OLD.ECHO @2:240/p\r\n");
  Today("2000-03-02 10:00:00");
  const struct {
    const char* echo;
    const char* address;
    bool allowed;
  } cases[] = {
      {"OLD.ECHO", "2:240/5", false},  // the young lower-case line blocks
      {"OLD.ECHO", "2:240/55", false},
      {"OLD.ECHO", "2:240/555", true},
      {"OLD.ECHO", "2:240/6", true},
      {"OTHER.ECHO", "2:240/6", false},
      {"OTHER.ECHO", "2:240/5", true},
      {"OLD.ECHO", "2:240/7.1", false},
      {"OLD.ECHO", "2:240/7", true},
      {"OLD.ECHO", "2:240/8", true},
      {"OLD@ECHO", "2:240/9", true},
      {"OLD.ECHO", "2:240/P", false},  // the line is upper-cased, the address is not
      {"OLD.ECHO", "2:240/p", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.echo) + " " + c.address);
    runState.currentEcho = c.echo;
    EXPECT_EQ(Allowed(c.address), c.allowed);
  }
}

TEST_F(NoticeListTest, WaitDaysZeroNeverBlocks) {
  settings.waitDays = 0;
  WriteFile("kandu.snd",
            "07.03.2000 10:00:00 #OLD.ECHO @2:240/5\r\n"
            "08.03.2000 09:00:00 #OLD.ECHO @2:240/5\r\n");
  Today("2000-03-08 10:00:00");
  EXPECT_TRUE(Allowed("2:240/5"));
  EXPECT_EQ(Maintain(), "Wartung erforderlich...\n");
  EXPECT_EQ(List(), "08.03.2000 09:00:00 #OLD.ECHO @2:240/5\r\n");
  EXPECT_EQ(Archive(), "07.03.2000 10:00:00 #OLD.ECHO @2:240/5\r\n");
}

TEST_F(NoticeListTest, AppendedLineIsSeenByTheNextCheck) {
  WriteFile("kandu.snd", "01.02.2000 10:00:00 #OLD.ECHO @2:240/6\r\n");
  Today("2000-03-01 10:00:00");
  ASSERT_TRUE(Allowed("2:240/5"));
  AppendNoticeLine(runState.noticeListDate, "OLD.ECHO", "2:240/5");
  EXPECT_FALSE(Allowed("2:240/5"));
  AppendNoticeLine("01.03.2000 11:00:00", "OTHER.ECHO", "2:240/5.3");
  runState.currentEcho = "OTHER.ECHO";
  EXPECT_FALSE(Allowed("2:240/5.3"));
  EXPECT_EQ(List(),
            "01.02.2000 10:00:00 #OLD.ECHO @2:240/6\r\n"
            "01.03.2000 10:00:00 #OLD.ECHO @2:240/5\r\n"
            "01.03.2000 11:00:00 #OTHER.ECHO @2:240/5.3\r\n");
}

// A line that holds a line feed grows the list by more than one CR LF; the
// held lines must still be those that reading the list again gives.
TEST_F(NoticeListTest, AppendedLineWithALineFeedIsHeldAsReadAgain) {
  WriteFile("kandu.snd", kLine);
  ASSERT_TRUE(Allowed("2:240/6"));
  AppendNoticeLine("01.03.2000 10:00:00", "OLD.ECHO", "2:240/6\n01.03.2000 10:00:00 #OLD.ECHO @2:240/7");
  AppendNoticeLine("01.03.2000 10:00:00", "OLD.ECHO", "2:240/8");
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass == 0 ? "held" : "read again");
    EXPECT_FALSE(Allowed("2:240/6"));
    EXPECT_FALSE(Allowed("2:240/7"));
    EXPECT_FALSE(Allowed("2:240/8"));
    EXPECT_TRUE(Allowed("2:240/9"));
    ForgetNoticeList();
  }
}

TEST_F(NoticeListTest, AppendCreatesTheList) {
  AppendNoticeLine("01.03.2000 10:00:00", "OLD.ECHO", "2:240/5");
  EXPECT_EQ(List(), kLine);
  EXPECT_FALSE(Allowed("2:240/5"));
}

TEST_F(NoticeListTest, AppendAfterUnusualListEnds) {
  // A closing Ctrl-Z is the file's end and goes when the line is appended.
  WriteFile("kandu.snd", "01.03.2000 09:00:00 #OLD.ECHO @2:240/6\r\n\x1A");
  ASSERT_FALSE(Allowed("2:240/6"));
  ASSERT_TRUE(Allowed("2:240/5"));
  AppendNoticeLine("01.03.2000 10:00:00", "OLD.ECHO", "2:240/5");
  EXPECT_FALSE(Allowed("2:240/5"));
  EXPECT_EQ(List(), "01.03.2000 09:00:00 #OLD.ECHO @2:240/6\r\n" + std::string(kLine));

  // Behind a last line without line end the new line is glued to it, and the
  // address of the joined line is no longer that of the new one.
  WriteFile("kandu.snd", "01.03.2000 09:00:00 #OLD.ECHO @2:240/6");
  ASSERT_TRUE(Allowed("2:240/5"));
  AppendNoticeLine("01.03.2000 10:00:00", "OLD.ECHO", "2:240/5");
  EXPECT_EQ(List(), "01.03.2000 09:00:00 #OLD.ECHO @2:240/6" + std::string(kLine));
  EXPECT_TRUE(Allowed("2:240/5"));
  EXPECT_TRUE(Allowed("2:240/6"));
}

// The list stays open for appending between notices; a change from outside
// in the meantime must neither swallow a line nor leave a Ctrl-Z inside.
TEST_F(NoticeListTest, EveryLineReachesTheListWhateverChangedItBetweenAppends) {
  const std::string six = "01.03.2000 09:00:00 #OLD.ECHO @2:240/6\r\n";
  const std::string five = "01.03.2000 10:00:00 #OLD.ECHO @2:240/5\r\n";
  const std::string seven = "01.03.2000 10:00:00 #OLD.ECHO @2:240/7\r\n";
  const std::string other = "01.03.2000 09:00:00 #OLD.ECHO @2:240/8\r\n";
  struct Case {
    const char* change;
    bool checkBetween;
    std::string expected;
  } cases[] = {
      {"replaced", false, other + seven},
      {"replaced", true, other + seven},
      {"ctrl-z", true, six + five + seven},
      {"removed", false, seven},
      {"none", false, six + five + seven},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.change) + (c.checkBetween ? ", checked between" : ""));
    ForgetNoticeList();
    WriteFile("kandu.snd", six);
    ASSERT_TRUE(Allowed("2:240/5"));
    ASSERT_TRUE(AppendNoticeLine("01.03.2000 10:00:00", "OLD.ECHO", "2:240/5"));
    std::string change = c.change;
    if (change == "replaced") {
      WriteFile("kandu.new", other);
      ASSERT_EQ(std::rename("kandu.new", "kandu.snd"), 0);
    } else if (change == "ctrl-z") {
      WriteFile("kandu.snd", six + five + "\x1A");
    } else if (change == "removed") {
      ASSERT_EQ(std::remove("kandu.snd"), 0);
    }
    if (c.checkBetween) Allowed("2:240/7");
    ASSERT_TRUE(AppendNoticeLine("01.03.2000 10:00:00", "OLD.ECHO", "2:240/7"));
    EXPECT_EQ(List(), c.expected);
    EXPECT_FALSE(Allowed("2:240/7"));
  }
}

TEST_F(NoticeListTest, RewrittenListIsReadAgain) {
  // Same size, same inode, written right after the check: only the content differs.
  const std::string blocksFive = "01.03.2000 10:00:00 #OLD.ECHO @2:240/5\r\n";
  const std::string blocksSix = "01.03.2000 10:00:00 #OLD.ECHO @2:240/6\r\n";
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    WriteFile("kandu.snd", blocksFive);
    ASSERT_FALSE(Allowed("2:240/5"));
    WriteFile("kandu.snd", blocksSix);
    ASSERT_TRUE(Allowed("2:240/5"));
    ASSERT_FALSE(Allowed("2:240/6"));
  }
  // A list that went away allows again.
  std::remove("kandu.snd");
  EXPECT_TRUE(Allowed("2:240/6"));
}

TEST_F(NoticeListTest, MaintenanceWaitsForTheFirstLineToExpire) {
  const std::string list = std::string(kLine) + "05.03.2000 10:00:00 #OLD.ECHO @2:240/6\r\n";
  WriteFile("kandu.snd", list);
  Today("2000-03-08 23:00:00");
  EXPECT_EQ(Maintain(), "Keine Wartung erforderlich...\n");
  EXPECT_EQ(List(), list);
  EXPECT_FALSE(PathExists(dir / "kandu.snk"));

  Today("2000-03-09 00:00:00");
  EXPECT_EQ(Maintain(), "Wartung erforderlich...\n");
  EXPECT_EQ(List(), "05.03.2000 10:00:00 #OLD.ECHO @2:240/6\r\n");
  EXPECT_EQ(Archive(), kLine);
  EXPECT_FALSE(PathExists(dir / "kandu.$$$"));
  EXPECT_EQ(Log(), "+ 09.03.00 00:00:00 - Wartung der 'kandu.snd' durchgefuehrt\r\n");
}

TEST_F(NoticeListTest, MaintenanceWritesLinesAsTheyStand) {
  WriteFile("kandu.snk", "01.01.1999 10:00:00 #EARLIER.ECHO @2:240/1\r\n");
  WriteFile("kandu.snd",
            "01.01.00 10:00:00 #OLD.ECHO @2:240/2\r\n"  // two-digit year: long expired
            "   05.03.2000 10:00:00 #old.echo @2:240/7\r\n"
            "\r\n"
            "  \t \r\n"
            "01.03.2000 10:00:00 #%s%n%d @2:240/8\r\n"
            "06.03.2000 10:00:00 #%s%n @2:240/9");  // no line end
  Today("2000-03-09 12:00:00");
  EXPECT_EQ(Maintain(), "Wartung erforderlich...\n");
  EXPECT_EQ(List(),
            "05.03.2000 10:00:00 #old.echo @2:240/7\r\n"
            "06.03.2000 10:00:00 #%s%n @2:240/9");
  EXPECT_EQ(Archive(),
            "01.01.1999 10:00:00 #EARLIER.ECHO @2:240/1\r\n"
            "01.01.00 10:00:00 #OLD.ECHO @2:240/2\r\n"
            "01.03.2000 10:00:00 #%s%n%d @2:240/8\r\n");
}

// A line's text ends at its first NUL, for the check as for maintenance,
// which keeps or archives such a line by its text and keeps its line end.
TEST_F(NoticeListTest, LineTextEndsAtItsFirstNul) {
  WriteFile("kandu.snd",
            "01.03.2000 10:00:00 #OLD.ECHO @2:240/5\0x\r\n"        // blocks 2:240/5
            "01.03.2000 10:00:00 #OLD.ECHO @2:240/6 \0\r\n"        // blocks 2:240/6
            "01.03.2000 10:00:00 #OLD.ECHO\0 @2:240/7\r\n"         // no address left
            "\0" "01.03.2000 10:00:00 #OLD.ECHO @2:240/8\r\n"s);  // an empty line
  Today("2000-03-02 10:00:00");
  const struct {
    const char* address;
    bool allowed;
  } cases[] = {
      {"2:240/5", false}, {"2:240/6", false},
      {"2:240/7", true},  {"2:240/8", true},
  };
  for (const auto& c : cases) EXPECT_EQ(Allowed(c.address), c.allowed) << c.address;

  WriteFile("kandu.snd",
            "01.01.2000 10:00:00 #OLD.ECHO @2:240/1\0" "05.03.2000\r\n"  // expired by its text
            "05.03.2000 10:00:00 #OLD.ECHO @2:240/2\0 \r\n"
            "\0" "05.03.2000 10:00:00 #OLD.ECHO @2:240/3\r\n"           // empty: dropped
            "06.03.2000 10:00:00 #OLD.ECHO @2:240/4\0"s);             // no line end
  Today("2000-03-09 12:00:00");
  EXPECT_EQ(Maintain(), "Wartung erforderlich...\n");
  EXPECT_EQ(List(),
            "05.03.2000 10:00:00 #OLD.ECHO @2:240/2\r\n"
            "06.03.2000 10:00:00 #OLD.ECHO @2:240/4");
  EXPECT_EQ(Archive(), "01.01.2000 10:00:00 #OLD.ECHO @2:240/1\r\n");
}

TEST_F(NoticeListTest, BlankFirstLineStopsMaintenance) {
  const std::string list = "   \r\n01.01.1990 10:00:00 #OLD.ECHO @2:240/5\r\n";
  WriteFile("kandu.snd", list);
  Today("2000-03-09 12:00:00");
  EXPECT_EQ(Maintain(), "");
  EXPECT_EQ(List(), list);
  EXPECT_FALSE(PathExists(dir / "kandu.snk"));
  EXPECT_EQ(Log(), "");
}

TEST_F(NoticeListTest, NoListNoMaintenance) {
  EXPECT_EQ(Maintain(), "");
  EXPECT_EQ(testing_support::ListDir(dir.path).size(), 0u);
  EXPECT_EQ(Log(), "");
}

TEST_F(NoticeListTest, LongLineIsTakenInPieces) {
  // 1023 characters make the first piece; the rest is a line of its own.
  std::string first = "01.03.2000 10:00:00 #LONG.ECHO @2:240/1 ";
  first += std::string(1023 - first.size(), 'x');
  const std::string second = "08.03.2000 10:00:00 #OLD.ECHO @2:240/5\r\n";
  WriteFile("kandu.snd", first + second);
  Today("2000-03-09 10:00:00");
  EXPECT_FALSE(Allowed("2:240/5"));

  EXPECT_EQ(Maintain(), "Wartung erforderlich...\n");
  EXPECT_EQ(Archive(), first);
  EXPECT_EQ(List(), second);
}

// The list is replaced only when every line found its place.
TEST_F(NoticeListTest, UnopenableArchiveOrTemporaryKeepsTheList) {
  const std::string list = std::string(kLine) + "08.03.2000 10:00:00 #OLD.ECHO @2:240/6\r\n";
  Today("2000-03-09 10:00:00");
  for (const char* blocked : {"kandu.snk", "kandu.$$$"}) {
    SCOPED_TRACE(blocked);
    WriteFile("kandu.snd", list);
    MakeDir(dir / blocked);
    EXPECT_EQ(Maintain(), "Wartung erforderlich...\n");
    EXPECT_EQ(List(), list);
    EXPECT_TRUE(testing_support::ListDir(dir / blocked).empty());
    ASSERT_EQ(rmdir(blocked), 0);
    EXPECT_FALSE(PathExists(dir / "kandu.$$$"));
  }
  EXPECT_EQ(Log(), "");
}

}  // namespace
