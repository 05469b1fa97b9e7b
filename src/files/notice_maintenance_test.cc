// Unit tests of the notice list's maintenance.
#include "files/notice_maintenance.h"

#include <gtest/gtest.h>

#include <string>

#include "os/platform.h"
#include "support/notice_list_fixture.h"

namespace {

using testing_support::kLine;
using testing_support::MakeDir;
using testing_support::NoticeListTest;
using testing_support::PathExists;
using testing_support::WriteFile;

// Runs the maintenance on small lists and looks at all it leaves behind: list, archive, temporary
// file, console text and log. The first line alone decides whether a run starts; after that each
// line is judged by its own date. With seven waiting days, a line of 1 March stays on the 8th, as
// 8 > 1 + 7 is false, and moves on the 9th.
TEST_F(NoticeListTest, MaintenanceWaitsForTheFirstLineToExpire) {
  const std::string list = std::string(kLine) + "05.03.2000 10:00:00 #OLD.ECHO @2:240/6\r\n";
  WriteFile("kandu.snd", list);
  Today("2000-03-08 23:00:00");
  EXPECT_EQ(Maintain(), "Keine Wartung erforderlich...\n");
  EXPECT_EQ(List(), list);
  // The archive is opened only after the first line proves expired, so a run that stops early must
  // not create it.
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
  // The limit is now 2 March: the line of the 1st goes to the archive although it stands behind
  // one that is kept. The text passes through as plain bytes, so "%s%n%d" and lower case survive,
  // while indents and blank lines go.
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

TEST_F(NoticeListTest, BlankFirstLineStopsMaintenance) {
  const std::string list = "   \r\n01.01.1990 10:00:00 #OLD.ECHO @2:240/5\r\n";
  WriteFile("kandu.snd", list);
  Today("2000-03-09 12:00:00");
  // The blank first line reads as empty and ends the run before any message, even with a line of
  // 1990 behind it.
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

// The list is replaced only when every line found its place.
TEST_F(NoticeListTest, UnopenableArchiveOrTemporaryKeepsTheList) {
  const std::string list = std::string(kLine) + "08.03.2000 10:00:00 #OLD.ECHO @2:240/6\r\n";
  Today("2000-03-09 10:00:00");
  for (const char* blocked : {"kandu.snk", "kandu.$$$"}) {
    SCOPED_TRACE(blocked);
    WriteFile("kandu.snd", list);
    // A directory of that name makes the open fail. The announcement still appears, as it comes
    // before the three files are opened.
    MakeDir(dir / blocked);
    EXPECT_EQ(Maintain(), "Wartung erforderlich...\n");
    EXPECT_EQ(List(), list);
    EXPECT_TRUE(testing_support::ListDir(dir / blocked).empty());
    // rmdir succeeds only if the directory is still there and empty; it also frees the name for
    // the next round.
    ASSERT_EQ(rmdir(blocked), 0);
    // With the archive blocked, the temporary file did open, and must be removed although the list
    // was not replaced.
    EXPECT_FALSE(PathExists(dir / "kandu.$$$"));
  }
  EXPECT_EQ(Log(), "");
}

}  // namespace
