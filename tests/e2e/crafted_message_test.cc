// Whole runs over messages crafted by a poster to break into what the robot
// writes under the system's own address: kludge lines in the notice, forged
// lines in the notice list and the log, and many texts of one address.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "files/msg_header.h"
#include "support/notice_text.h"

using namespace e2e;

namespace {

// The sample system's settings: notices to all, echo changing, a downlink
// with areafix requests.
const std::vector<std::string> kSampleSettings = {"WARTEZEIT 14", "MSGANALLE", "ECHOAENDERN",
                                                  "DOWNLINK 2:240/5",
                                                  "AREAFIX areafix.txt AreaFix @Downlink +@ErsatzEcho"};

// The lines of a notice's text that start with byte 1, each without that
// byte; a line ends at CR or at LF, as a lenient reader would take it.
std::vector<std::string> KludgeLines(const std::string& notice) {
  std::vector<std::string> kludges;
  std::string text = TextOf(notice);
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) end = text.size();
    if (text[start] == '\x01') kludges.push_back(text.substr(start + 1, end - start - 1));
    start = end + 1;
  }
  return kludges;
}

// The kludge lines the robot writes into a notice to `poster` (no point).
void ExpectOwnKludges(const std::string& notice, const std::string& poster) {
  std::vector<std::string> kludges = KludgeLines(notice);
  ASSERT_EQ(kludges.size(), 4u) << testing::PrintToString(kludges);
  EXPECT_EQ(kludges[0], "INTL " + poster + " 2:240/100");
  EXPECT_TRUE(std::regex_match(kludges[1], std::regex("MSGID: 2:240/100 [0-9a-f]{8}"))) << kludges[1];
  EXPECT_EQ(kludges[2], "PID: Kandu/2 V" + std::string(kVersionText));
  EXPECT_EQ(kludges[3], "CHRS: IBMPC 2");
}

bool HasControlByte(const std::string& bytes) {
  for (unsigned char c : bytes)
    if (c == 0x1b || c == 0x07) return true;
  return false;
}

}  // namespace

// The MSGID window stops at "@", so a kludge written before it would have
// become part of the poster's address, and from there a line of the
// notice, of the notice list and of the log.
TEST(CraftedMessageTest, MsgidWithAKludgeInsideIsIgnored) {
  REQUIRE_FAKETIME();
  MailSystem sys;
  sys.Configure(kSampleSettings);
  sys.AddBad("1.msg", Message("AREA:OLD.ECHO\r\x01MSGID: 2:1/1\r\x01"
                              "FLAGS DIR@x 1234\rHallo\r",
                              "Hans Meier", 240, 5));
  sys.Run();

  std::string notice = sys.Netmail("1.msg");
  EXPECT_EQ(TextOf(notice).substr(0, 42), "\x01INTL 2:240/5 2:240/100\r\x01MSGID: 2:240/100 ");
  EXPECT_EQ(notice.find("FLAGS"), std::string::npos);
  ExpectOwnKludges(notice, "2:240/5");
  EXPECT_EQ(MaskTimes(sys.NoticeList()), "15.07.2012 hh:mm:ss #OLD.ECHO @2:240/5\r\n");
  EXPECT_EQ(ReadFile(sys / "areafix.txt"), "AreaFix 2:240/5 +NEW.TECHNIK\r\n");
  EXPECT_EQ(sys.Log(),
            LogOfRun({LogLine('+', "Bad-Mail BAD\\1.msg"), LogLine('!', "OLD.ECHO -> NEW.TECHNIK "),
                      LogLine('!', "Mail geaendert -> NEW.TECHNIK "),
                      LogLine('!', "Echo: NEW.TECHNIK fuer 2:240/5 aufgeschaltet."),
                      LogLine('+', "MSG an 2:240/5")}));
}

// Control bytes of the poster's name and date are blanks in the notice's
// text; the header's addressee keeps the name as it came.
TEST(CraftedMessageTest, NameAndDateCannotStartALine) {
  REQUIRE_FAKETIME();
  MailSystem sys;
  sys.Configure(kSampleSettings);
  const std::string name =
      "Eve\r\x01"
      "FLAGS CRA";
  const std::string date =
      "05 Jul 12\r\x01"
      "FLAGS CRA";  // fills the 20 bytes
  sys.AddBad("1.msg", BuildMessage(PosterHeader(name, 240, 7, date), "AREA:OLD.ECHO\rHallo\r"));
  sys.Run();

  std::string notice = sys.Netmail("1.msg");
  EXPECT_EQ(FieldText(ParseHeader(notice).toUserName), name);
  EXPECT_TRUE(EndsWith(TextBeforeNul(notice), NoticeText({.name = "Eve  FLAGS CRA",
                                                          .posted = "05 Jul 12  FLAGS CRA",
                                                          .oldEcho = "OLD.ECHO",
                                                          .newEcho = "NEW.TECHNIK",
                                                          .description = "\"Technik rund um den Rechner\"",
                                                          .origin = "2:240/100",
                                                          .request = NoticeRequest::kMoved})));
  ExpectOwnKludges(notice, "2:240/7");
}

// A line feed in the FMPT value would have written forged lines into the
// notice list (one that silences the downlink 2:240/5 in TALK.GER until
// 2099) and the log, with escape sequences for the sysop's terminal.
TEST(CraftedMessageTest, FmptCannotForgeListOrLogLines) {
  REQUIRE_FAKETIME();
  MailSystem sys;
  sys.Configure(kSampleSettings);
  const std::string forged =
      "\x01"
      "FMPT 1\n31.12.2099 00:00:00 #TALK.GER @2:240/5\n"
      "+ 15.07.12 12:34:56 - Echo: X fuer 2:240/9 aufgeschaltet.\x1b]0;pwned\x07\r";
  sys.AddBad("1.msg", Message("AREA:OLD.ECHO\r" + forged + "Hallo\r", "Mallory", 240, 66));
  sys.AddBad("2.msg", Message("AREA:TALK.GER\rHallo\r", "Dora Downlink", 240, 5));
  RunResult run = sys.Run();

  EXPECT_EQ(MaskTimes(sys.NoticeList()),
            "15.07.2012 hh:mm:ss #OLD.ECHO @2:240/66\r\n"
            "15.07.2012 hh:mm:ss #TALK.GER @2:240/5\r\n");
  EXPECT_EQ(sys.Log(),
            LogOfRun({LogLine('+', "Bad-Mail BAD\\1.msg"), LogLine('!', "OLD.ECHO -> NEW.TECHNIK "),
                      LogLine('!', "Mail geaendert -> NEW.TECHNIK "), LogLine('+', "MSG an 2:240/66"),
                      LogLine('+', "Bad-Mail BAD\\2.msg"), LogLine('!', "TALK.GER -> PLAUDER.GER "),
                      LogLine('!', "Mail geaendert -> PLAUDER.GER "),
                      LogLine('!', "Echo: PLAUDER.GER fuer 2:240/5 aufgeschaltet."),
                      LogLine('+', "MSG an 2:240/5")}));
  EXPECT_EQ(ReadFile(sys / "areafix.txt"), "AreaFix 2:240/5 +PLAUDER.GER\r\n");
  EXPECT_EQ(ListDir(sys / "netmail"), (std::vector<std::string>{"1.msg", "2.msg"}));
  // No file the robot wrote holds the escape sequence (the moved message
  // keeps the poster's own bytes).
  for (const char* file : {"KANDU.LOG", "kandu.snd", "areafix.txt", "netmail/1.msg", "netmail/2.msg"}) {
    SCOPED_TRACE(file);
    EXPECT_FALSE(HasControlByte(ReadFile(sys / file)));
  }
  ExpectOwnKludges(sys.Netmail("1.msg"), "2:240/66");
  EXPECT_NE(run.out.find("Downlink: 2:240/5\n"), std::string::npos);
}

// Fourteen texts of 2:240/1234 are one poster: told once per echo.
TEST(CraftedMessageTest, OneAddressManyTextsOneNoticePerEcho) {
  REQUIRE_FAKETIME();
  MailSystem sys;
  sys.Configure({"WARTEZEIT 14", "MSGANALLE"});
  const std::vector<std::string> variants = {
      "",
      "\x01MSGID: 2:240/1234 1a2b3c4d\r",
      "\x01MSGID: 02:240/1234 1a2b3c4d\r",
      "\x01MSGID: 2:0240/1234 1a2b3c4d\r",
      "\x01MSGID: 2:240/01234 1a2b3c4d\r",
      "\x01MSGID: 2:240/1234.0 1a2b3c4d\r",
      "\x01MSGID: 2:240/1234.00@fidonet 1a2b3c4d\r",
      "\x01MSGID: 00002:00240/01234 1\r",
      "\x01"
      "FMPT 0\r",
      "\x01"
      "FMPT 00\r",
      "\x01"
      "FMPT 000\r",
      "\x01"
      "FMPT 0000\r",
      "\x01"
      "FMPT 00000\r",
      "\x01"
      "FMPT  0 \r",
  };
  ASSERT_EQ(variants.size(), 14u);
  int number = 0;
  for (const char* echo : {"AREA:OLD.ECHO\r", "AREA:HARDWARE.GER\r"})
    for (const std::string& kludge : variants)
      sys.AddBad(std::to_string(++number) + ".msg",
                 Message(echo + kludge + "Hallo\r", "Opfer", 240, 1234));
  sys.Run();

  EXPECT_EQ(ListDir(sys / "netmail"), (std::vector<std::string>{"1.msg", "2.msg"}));
  EXPECT_EQ(MaskTimes(sys.NoticeList()),
            "15.07.2012 hh:mm:ss #OLD.ECHO @2:240/1234\r\n"
            "15.07.2012 hh:mm:ss #HARDWARE.GER @2:240/1234\r\n");
}

// A DOWNLINK value with point 0 names the node: its poster is the downlink.
TEST(CraftedMessageTest, DownlinkWithPointZeroMatchesTheNode) {
  REQUIRE_FAKETIME();
  MailSystem sys;
  sys.Configure({"DOWNLINK 2:240/5.0"});
  sys.AddBad("1.msg", Message("AREA:OLD.ECHO\rHallo\r", "Dora Downlink", 240, 5));
  RunResult run = sys.Run();
  EXPECT_EQ(run.out, Console(ScanLine("BAD\\1.msg") + FoundLines("OLD.ECHO", "NEW.TECHNIK") +
                             "Downlink: 2:240/5\n" + MsgFileLine("NETMAIL\\1.msg") +
                             "Keine Wartung erforderlich...\n"));
  EXPECT_EQ(MaskTimes(sys.NoticeList()), "15.07.2012 hh:mm:ss #OLD.ECHO @2:240/5\r\n");
}
