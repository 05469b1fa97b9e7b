// Unit tests of the notice list's check: the waiting rule and the held entries.
#include "files/notice_list.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "core/run_state.h"
#include "core/settings.h"
#include "support/notice_list_fixture.h"

namespace {

using testing_support::kLine;
using testing_support::NoticeListTest;
using testing_support::PathExists;
using testing_support::WriteFile;

// Checks the waiting rule and the held entries against hand-written lists and a set clock. Tests
// write "kandu.snd", set the day with Today and ask Allowed, whose answer depends on
// runState.currentEcho as well as on the address. The expected days rest on a waiting time of
// seven days: a line of 1 March blocks while today < 1 + 7, so through the 7th at any hour, and no
// longer on the 8th.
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
  // The check sets the date before it looks for the list, so a first notice has one for its line
  // too.
  EXPECT_EQ(runState.noticeListDate, "02.03.2000 08:09:10");
  EXPECT_FALSE(PathExists(dir / "kandu.snd"));
}

TEST_F(NoticeListTest, LinesMatchOnEchoAndAddressTogether) {
  WriteFile("kandu.snd",
            "01.01.1999 10:00:00 #OLD.ECHO @2:240/5\r\n"    // long expired
            "  28.02.2000 23:00:00 #old.echo @2:240/5\r\n"  // lower case, indented
            "\r\n"
            "01.03.2000 10:00:00 #OLD.ECHO @2:240/55\r\n"
            "01.03.2000 10:00:00 #OTHER.ECHO @2:240/6\r\n"
            "01.03.2000 10:00:00 #OLD.ECHO @2:240/7.1   \r\n"
            "01.03.00 10:00:00 #OLD.ECHO @2:240/8\r\n"  // two-digit year
            "01.03.2000 10:00:00 #OLD@ECHO @2:240/9\r\n"
            "01.03.2000 10:00:00 #OLD.ECHO @2:240/p\r\n");
  // 28 February plus seven days is 6 March, so on 2 March the younger line for 2:240/5 still
  // blocks. The held entry keeps the later day of the two, whatever their order in the list.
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
  // A line is split at its first "@": "#OLD@ECHO @2:240/9" gives the echo "OL" and the address
  // "ECHO @2:240/9", which the pair asked for here does not match.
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
  // With no waiting time, today's line does not block (8 < 8 + 0 is false) and has not expired
  // either (8 > 8 + 0 is false), so maintenance moves only the line of the 7th.
  Today("2000-03-08 10:00:00");
  EXPECT_TRUE(Allowed("2:240/5"));
  EXPECT_EQ(Maintain(), "Wartung erforderlich...\n");
  EXPECT_EQ(List(), "08.03.2000 09:00:00 #OLD.ECHO @2:240/5\r\n");
  EXPECT_EQ(Archive(), "07.03.2000 10:00:00 #OLD.ECHO @2:240/5\r\n");
}

TEST_F(NoticeListTest, RewrittenListIsReadAgain) {
  // Same size, same inode, written right after the check: only the content differs.
  const std::string blocksFive = "01.03.2000 10:00:00 #OLD.ECHO @2:240/5\r\n";
  const std::string blocksSix = "01.03.2000 10:00:00 #OLD.ECHO @2:240/6\r\n";
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    WriteFile("kandu.snd", blocksFive);
    ASSERT_FALSE(Allowed("2:240/5"));
    // Size and inode cannot show this change, so the recorded state must differ in something else;
    // otherwise the old entries would answer and 2:240/5 would stay blocked.
    WriteFile("kandu.snd", blocksSix);
    ASSERT_TRUE(Allowed("2:240/5"));
    ASSERT_FALSE(Allowed("2:240/6"));
  }
  // A list that went away allows again.
  std::remove("kandu.snd");
  // With the file gone the held entries no longer count: LoadList drops them, finds nothing to
  // open and leaves the notice allowed.
  EXPECT_TRUE(Allowed("2:240/6"));
}

}  // namespace
