// Unit tests of the notice list's lines: how its readers take them, and their tags.
#include "files/notice_line.h"

#include <gtest/gtest.h>

#include <string>

#include "support/notice_list_fixture.h"

namespace {

using namespace std::string_literals;

using testing_support::NoticeListTest;
using testing_support::WriteFile;

// A line's text ends at its first NUL, for the check as for maintenance,
// which keeps or archives such a line by its text and keeps its line end.
TEST_F(NoticeListTest, LineTextEndsAtItsFirstNul) {
  WriteFile("kandu.snd",
            "01.03.2000 10:00:00 #OLD.ECHO @2:240/5\0x\r\n"  // blocks 2:240/5
            "01.03.2000 10:00:00 #OLD.ECHO @2:240/6 \0\r\n"  // blocks 2:240/6
            "01.03.2000 10:00:00 #OLD.ECHO\0 @2:240/7\r\n"   // no address left
            "\0"
            "01.03.2000 10:00:00 #OLD.ECHO @2:240/8\r\n"s);  // an empty line
  Today("2000-03-02 10:00:00");
  const struct {
    const char* address;
    bool allowed;
  } cases[] = {
      {"2:240/5", false},
      {"2:240/6", false},
      {"2:240/7", true},
      {"2:240/8", true},
  };
  for (const auto& c : cases) EXPECT_EQ(Allowed(c.address), c.allowed) << c.address;

  WriteFile("kandu.snd",
            "01.01.2000 10:00:00 #OLD.ECHO @2:240/1\0"
            "05.03.2000\r\n"  // expired by its text
            "05.03.2000 10:00:00 #OLD.ECHO @2:240/2\0 \r\n"
            "\0"
            "05.03.2000 10:00:00 #OLD.ECHO @2:240/3\r\n"   // empty: dropped
            "06.03.2000 10:00:00 #OLD.ECHO @2:240/4\0"s);  // no line end
  Today("2000-03-09 12:00:00");
  EXPECT_EQ(Maintain(), "Wartung erforderlich...\n");
  EXPECT_EQ(List(),
            "05.03.2000 10:00:00 #OLD.ECHO @2:240/2\r\n"
            "06.03.2000 10:00:00 #OLD.ECHO @2:240/4");
  EXPECT_EQ(Archive(), "01.01.2000 10:00:00 #OLD.ECHO @2:240/1\r\n");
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

// A hidden notice carries the tag of its list line, and a later run (of a
// later version too) finds the line by it: the tag must never change.
TEST(NoticeTagTest, HexUpToAHundredCharactersThenAFixedHash) {
  EXPECT_EQ(NoticeTag(NoticeLineText("01.03.2000 10:00:00", "OLD.ECHO", "2:240/5")),
            "L30312e30332e323030302031303a30303a303020234f4c442e4543484f2040323a3234302f35");
  const std::string hundred = NoticeLineText("01.03.2000 10:00:00", std::string(70, 'A'), "2:240/5");
  ASSERT_EQ(hundred.size(), 100u);
  EXPECT_EQ(NoticeTag(hundred).size(), 201u);
  EXPECT_EQ(NoticeTag(NoticeLineText("01.03.2000 10:00:00", std::string(71, 'A'), "2:240/5")),
            "C56c61e952328824c");
}

}  // namespace
