// Unit tests of the append to the notice list, as the next check sees it.
#include "files/notice_append.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "core/run_state.h"
#include "support/notice_list_fixture.h"

namespace {

using testing_support::kLine;
using testing_support::NoticeListTest;
using testing_support::WriteFile;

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
      {"replaced", false, other + seven},   {"replaced", true, other + seven},
      {"ctrl-z", true, six + five + seven}, {"removed", false, seven},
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

}  // namespace
