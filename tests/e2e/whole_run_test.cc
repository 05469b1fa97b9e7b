// Whole runs over a small mail system: what the robot prints, logs, writes
// as notices, records in the notice list and does to the bad mail.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "files/msg_header.h"
#include "support/notice_text.h"

using namespace e2e;

namespace {

const std::vector<std::string> kBadAfterRun = {"1.msg", "lastread.eml"};

// A header field: the text, a NUL while there is room, blanks to the end.
std::string Field(const std::string& text, size_t width) {
  std::string field = text.substr(0, width);
  if (field.size() < width) field += '\0';
  return field + std::string(width - field.size(), ' ');
}

// The notice that 2:240/100 sends `name` about a message in OLD.ECHO.
ExpectedNotice NoticeTo(const std::string& name, NoticeRequest request = NoticeRequest::kNotMoved) {
  return {.name = name,
          .oldEcho = "OLD.ECHO",
          .newEcho = "NEW.TECHNIK",
          .description = "\"Technik rund um den Rechner\"",
          .origin = "2:240/100",
          .request = request};
}

}  // namespace

// A notice byte for byte: 2:240/100 tells Test User
// at 2:240/5678.9 about a message of 05 Jul 12 in OLD.ECHO, on 15 Jul 2012 at
// 12:34:56, into a netmail directory holding 1.msg to 7.msg. A second notice
// of the run takes the next number and the next MSGID serial.
TEST(WholeRunTest, NoticeByteForByte) {
  REQUIRE_FAKETIME();
  MailSystem sys;
  sys.Configure({"MSGANALLE"});
  for (int i = 1; i <= 7; ++i) WriteFile(sys / ("netmail/" + std::to_string(i) + ".msg"), "alt");
  sys.AddBad("1.msg", Message("AREA:OLD.ECHO\r\x01"
                              "FMPT 9\rHallo\r",
                              "Test User", 240, 5678));
  sys.AddBad("2.msg", Message("AREA:OLD.ECHO\rMoin\r", "Erika", 240, 6));
  RunResult run = sys.Run();

  EXPECT_EQ(run.out, Console(ScanLine("BAD\\1.msg") + FoundLines("OLD.ECHO", "NEW.TECHNIK") +
                             MsgFileLine("NETMAIL\\8.msg") + ScanLine("BAD\\2.msg") +
                             FoundLines("OLD.ECHO", "NEW.TECHNIK") + MsgFileLine("NETMAIL\\9.msg") +
                             "Keine Wartung erforderlich...\n"));
  std::string header = Field("Kandu/2", 36) + Field("Test User", 36) +
                       Field(NoticeSubject("OLD.ECHO"), 72) + std::string("15 Jul 12  12:34:56", 19) +
                       '\0' + Word(0) + Word(5678) + Word(100) + Word(0) + Word(240) + Word(240) +
                       Word(2) + Word(2) + Word(9) + Word(0) + Word(0) + Word(0x0181) + Word(0);
  ASSERT_EQ(header.size(), kMsgHeaderSize);
  std::string text = NoticeKludges("2:240/5678", "2:240/100", "38e85808", "\x01TOPT 9\r") +
                     NoticeText(NoticeTo("Test User")) + std::string(1, '\0');
  EXPECT_EQ(sys.Netmail("8.msg"), header + text);

  std::string second = TextOf(sys.Netmail("9.msg"));
  const std::string secondStart = "\x01INTL 2:240/6 2:240/100\r\x01MSGID: 2:240/100 5e1ef642\r";
  EXPECT_EQ(second.substr(0, secondStart.size()), secondStart);
  EXPECT_FALSE(Contains(second, "TOPT"));

  EXPECT_EQ(sys.Log(),
            LogOfRun({LogLine('+', "Bad-Mail BAD\\1.msg"), LogLine('!', "OLD.ECHO -> NEW.TECHNIK "),
                      LogLine('+', "MSG an 2:240/5678.9"), LogLine('+', "Bad-Mail BAD\\2.msg"),
                      LogLine('!', "OLD.ECHO -> NEW.TECHNIK "), LogLine('+', "MSG an 2:240/6")}));
  EXPECT_EQ(MaskTimes(sys.NoticeList()),
            "15.07.2012 hh:mm:ss #OLD.ECHO @2:240/5678.9\r\n"
            "15.07.2012 hh:mm:ss #OLD.ECHO @2:240/6\r\n");
  EXPECT_EQ(ReadFile(sys / "KANDU.FLG"), "");
  // Without echo changing the bad mail keeps its bytes.
  EXPECT_EQ(sys.Bad("1.msg"), Message("AREA:OLD.ECHO\r\x01"
                                      "FMPT 9\rHallo\r",
                                      "Test User", 240, 5678));
  EXPECT_EQ(ListDir(sys / "netmail"), (std::vector<std::string>{"1.msg", "2.msg", "3.msg", "4.msg", "5.msg",
                                                                "6.msg", "7.msg", "8.msg", "9.msg"}));
}

// ECHOAENDERN moves the message into the replacement echo: the area line is
// rewritten where it stands, the line naming the old echo follows the kludge
// block, and everything else (header, later text, further chunks) keeps its
// bytes. The rewritten messages are not selected again by the next run.
TEST(WholeRunTest, EchoChangeRewritesTheMessage) {
  REQUIRE_FAKETIME();
  MailSystem sys;
  sys.Configure({"MSGANALLE", "ECHOAENDERN", "MSGPS Fragen? Zu 100%s beim Sysop."});
  const std::string kludges = "\x01MSGID: 2:240/5 1a2b3c4d\r\x01PID: Test 1.0\r";
  std::string body = "Hallo Welt,\rAREA:OLD.ECHO steht hier nur im Text.\r";
  while (body.size() < 2500) body += "Eine Zeile, die den Text ueber mehrere Stuecke streckt.\r";
  body += "AREA:OLD.ECHO\r * Origin: Meiers Box (2:240/5)\r";
  const std::string original = Message("AREA:OLD.ECHO\r" + kludges + body);
  sys.AddBad("1.msg", original);
  // Stored in lower case and without kludges: the line is still rewritten,
  // and the line naming the old echo stands right behind it.
  sys.AddBad("2.msg", Message("area:old.echo\rHallo\r", "Erika", 240, 6));
  RunResult run = sys.Run();

  EXPECT_EQ(run.out, Console(ScanLine("BAD\\1.msg") + FoundLines("OLD.ECHO", "NEW.TECHNIK") +
                             MsgFileLine("NETMAIL\\1.msg") + ScanLine("BAD\\2.msg") +
                             FoundLines("OLD.ECHO", "NEW.TECHNIK") + MsgFileLine("NETMAIL\\2.msg") +
                             "Keine Wartung erforderlich...\n"));
  const std::string rewritten =
      Message("AREA:NEW.TECHNIK\r" + kludges + "## Original posted to <OLD.ECHO>\r\r" + body);
  EXPECT_EQ(sys.Bad("1.msg"), rewritten);
  EXPECT_EQ(rewritten.size(), original.size() + (16 - 13) + 26 + 8);
  EXPECT_EQ(sys.Bad("2.msg"),
            Message("AREA:NEW.TECHNIK\r## Original posted to <OLD.ECHO>\r\rHallo\r", "Erika", 240, 6));
  EXPECT_EQ(ListDir(sys / "bad"), (std::vector<std::string>{"1.msg", "2.msg", "lastread.eml"}));
  EXPECT_EQ(ListDir(sys / "netmail"), (std::vector<std::string>{"1.msg", "2.msg"}));

  ExpectedNotice expected = NoticeTo("Hans Meier", NoticeRequest::kMoved);
  expected.postscript = "Fragen? Zu 100%s beim Sysop.";
  std::string notice = TextOf(sys.Netmail("1.msg"));
  EXPECT_TRUE(EndsWith(notice, NoticeText(expected) + std::string(1, '\0'))) << notice;
  EXPECT_EQ(sys.Log(),
            LogOfRun({LogLine('+', "Bad-Mail BAD\\1.msg"), LogLine('!', "OLD.ECHO -> NEW.TECHNIK "),
                      LogLine('!', "Mail geaendert -> NEW.TECHNIK "), LogLine('+', "MSG an 2:240/5"),
                      LogLine('+', "Bad-Mail BAD\\2.msg"), LogLine('!', "OLD.ECHO -> NEW.TECHNIK "),
                      LogLine('!', "Mail geaendert -> NEW.TECHNIK "), LogLine('+', "MSG an 2:240/6")}));
  EXPECT_TRUE(PathExists(sys / "KANDU.FLG"));

  RunResult again = sys.Run();
  EXPECT_EQ(again.out, Console("Keine Wartung erforderlich...\n"));
  EXPECT_EQ(sys.Bad("1.msg"), rewritten);
}

// The line naming the old echo goes behind the message's leading lines: the
// area line and the kludge lines right behind it; a CR that ends the first
// chunk ends them. When the chunk ends within them nothing is inserted.
TEST(WholeRunTest, LineNamingTheOldEchoFollowsTheKludgeBlock) {
  REQUIRE_FAKETIME();
  const std::string area = "AREA:OLD.ECHO\r";
  const std::string newArea = "AREA:NEW.TECHNIK\r";
  const std::string line = "## Original posted to <OLD.ECHO>\r\r";
  // A kludge whose CR is the last byte of the first 1024 bytes of text.
  const std::string toChunkEnd = "\x01" + std::string(1024 - area.size() - 2, 'K') + "\r";
  const std::string pastChunkEnd = "\x01" + std::string(1024 - area.size() - 1, 'K') + "\r";
  struct Case {
    const char* what;
    std::string text;
    std::string rewritten;
  };
  const Case cases[] = {
      {"kludge block ends with the first chunk", area + toChunkEnd + "\x01PID: x\rHallo\r",
       newArea + toChunkEnd + line + "\x01PID: x\rHallo\r"},
      {"kludge block ends behind the first chunk", area + pastChunkEnd + "Hallo\r",
       newArea + pastChunkEnd + "Hallo\r"},
      {"kludge line before the area line", "\x01MSGID: 2:240/5 1\r" + area + "Hallo\r",
       "\x01MSGID: 2:240/5 1\r" + newArea + line + "Hallo\r"},
      {"kludge after the area line", "\x01MSGID: 2:240/5 1\r" + area + "\x01PID: x\rHallo\r",
       "\x01MSGID: 2:240/5 1\r" + newArea + "\x01PID: x\r" + line + "Hallo\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MailSystem sys;
    sys.Configure({"ECHOAENDERN"});
    sys.AddBad("1.msg", Message(c.text));
    sys.Run();
    EXPECT_EQ(sys.Bad("1.msg"), Message(c.rewritten));
  }
}

// NURINFO: only an information notice; the message is never written, and a
// downlink is not subscribed.
TEST(WholeRunTest, InfoOnlyLeavesTheMessageAlone) {
  REQUIRE_FAKETIME();
  MailSystem sys;
  sys.Configure({"ECHOAENDERN", "NURINFO", "DOWNLINK 2:240/5",
                 "AREAFIX areafix.txt AreaFix @Downlink +@ErsatzEcho"});
  WriteFile(sys / "areafix.txt", "Anfrage eines frueheren Laufs\r\n");
  const std::string original = Message("AREA:OLD.ECHO\r\x01MSGID: 2:240/5 1a2b3c4d\rHallo\r");
  sys.AddBad("1.msg", original);
  RunResult run = sys.Run();

  EXPECT_EQ(run.out, Console(ScanLine("BAD\\1.msg") + FoundLines("OLD.ECHO", "NEW.TECHNIK") +
                             "Downlink: 2:240/5\n" + MsgFileLine("NETMAIL\\1.msg") +
                             "Keine Wartung erforderlich...\n"));
  EXPECT_EQ(sys.Bad("1.msg"), original);
  EXPECT_EQ(MtimeOf(sys / "bad/1.msg"), UtcSeconds("2012-07-10 10:00:00"));
  EXPECT_EQ(ListDir(sys / "bad"), kBadAfterRun);
  // The waiting request stays, and no new one is added.
  EXPECT_EQ(ReadFile(sys / "areafix.txt"), "Anfrage eines frueheren Laufs\r\n");
  EXPECT_EQ(sys.Log(),
            LogOfRun({LogLine('+', "Bad-Mail BAD\\1.msg"), LogLine('!', "OLD.ECHO -> NEW.TECHNIK "),
                      LogLine('+', "Nur Info-MSG an 2:240/5")}));
  ExpectedNotice expected = NoticeTo("Hans Meier");
  expected.infoOnly = true;
  std::string notice = TextOf(sys.Netmail("1.msg"));
  EXPECT_TRUE(EndsWith(notice,
                       "\x01"
                       "CHRS: IBMPC 2\r" +
                           NoticeText(expected) + std::string(1, '\0')))
      << notice;
  EXPECT_EQ(MaskTimes(sys.NoticeList()), "15.07.2012 hh:mm:ss #OLD.ECHO @2:240/5\r\n");
}

// Bad mail that needs nothing, with echo changing on: the message keeps its
// bytes and its time stamp, and no working copy stays behind.
TEST(WholeRunTest, MessagesThatNeedNothing) {
  REQUIRE_FAKETIME();
  const std::string irrelevant = "Bad-Mail BAD\\1.msg nicht relevant";
  std::string far = "Hallo\r";
  while (far.size() < 1100) far += "Noch eine Zeile Text ohne Bereichsangabe.\r";
  struct Case {
    const char* what;
    std::string bytes;
    bool logged;  // "nicht relevant" on console and in the log, or nothing at all
  };
  const Case cases[] = {
      {"unknown tag", Message("AREA:UNBEKANNT.ECHO\r\x01MSGID: 2:240/5 1\rHallo\r"), true},
      {"blank after the colon", Message("AREA: OLD.ECHO\rHallo\r"), true},
      {"blank behind the tag", Message("AREA:OLD.ECHO \rHallo\r"), true},
      {"the replacement tag itself", Message("AREA:NEW.TECHNIK\rHallo\r"), true},
      {"no area line", Message("\x01MSGID: 2:240/5 1\rHallo AREA\r"), false},
      {"area line behind the first 1024 bytes", Message(far + "AREA:OLD.ECHO\r"), false},
      // The tag runs to the end of the first chunk: OLD.E, not in the table.
      {"area line cut by the end of the first chunk",
       Message(std::string(1014, 'x') + "AREA:OLD.ECHO\rHallo\r"), true},
      {"empty file", "", false},
      {"shorter than a header", Message("AREA:OLD.ECHO\r").substr(0, 100), false},
      {"header only", Message("AREA:OLD.ECHO\r").substr(0, 190), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MailSystem sys;
    sys.Configure({"MSGANALLE", "ECHOAENDERN"});
    sys.AddBad("1.msg", c.bytes);
    RunResult run = sys.Run();
    EXPECT_EQ(run.out,
              Console(ScanLine("BAD\\1.msg") + (c.logged ? irrelevant + "...\n" : std::string())));
    EXPECT_EQ(sys.Log(), c.logged ? LogOfRun({LogLine('-', irrelevant + ".")}) : LogOfRun({}));
    EXPECT_EQ(sys.Bad("1.msg"), c.bytes);
    EXPECT_EQ(MtimeOf(sys / "bad/1.msg"), UtcSeconds("2012-07-10 10:00:00"));
    EXPECT_EQ(ListDir(sys / "bad"), kBadAfterRun);
    EXPECT_EQ(ListDir(sys / "netmail"), std::vector<std::string>{});
    EXPECT_FALSE(PathExists(sys / "kandu.snd"));
    EXPECT_FALSE(PathExists(sys / "KANDU.FLG"));
  }
}

// The poster's address: the MSGID address if there is one, else zone 2 with
// the header's net and node and the point from "FMPT". A kludge counts only
// when it names an address (every part 1 to 5 digits, at most 65535); the
// address is written in one form whichever rule formed it.
TEST(WholeRunTest, PosterAddress) {
  REQUIRE_FAKETIME();
  struct Case {
    std::string text;
    int zone;
    std::string address;
  };
  const Case cases[] = {
      {"AREA:OLD.ECHO\rHallo\r", 2, "2:240/5"},
      {"AREA:OLD.ECHO\r\x01"
       "FMPT 7\rHallo\r",
       2, "2:240/5.7"},
      {"AREA:OLD.ECHO\r\x01"
       "FMPT 07\rHallo\r",
       2, "2:240/5.7"},
      {"AREA:OLD.ECHO\r\x01"
       "FMPT   12 \rHallo\r",
       2, "2:240/5.12"},
      {"AREA:OLD.ECHO\r\x01"
       "FMPT 65535\rHallo\r",
       2, "2:240/5.65535"},
      {"AREA:OLD.ECHO\r\x01"
       "FMPT 0\rHallo\r",
       2, "2:240/5"},
      {"AREA:OLD.ECHO\r\x01"
       "FMPT 00000\rHallo\r",
       2, "2:240/5"},
      // Ignored FMPT lines: the header's address alone.
      {"AREA:OLD.ECHO\r\x01"
       "FMPT 65536\rHallo\r",
       2, "2:240/5"},
      {"AREA:OLD.ECHO\r\x01"
       "FMPT 000007\rHallo\r",
       2, "2:240/5"},
      {"AREA:OLD.ECHO\r\x01"
       "FMPT " +
           std::string(1004, '9') + "\rHallo\r",
       2, "2:240/5"},
      {"AREA:OLD.ECHO\r\x01"
       "FMPT 1\n31.12.2099 00:00:00 #OLD.ECHO @2:240/5\rHallo\r",
       2, "2:240/5"},
      {"AREA:OLD.ECHO\r\x01"
       "FMPT 1\x1b]0;pwned\x07\rHallo\r",
       2, "2:240/5"},
      {"AREA:OLD.ECHO\r\x01"
       "FMPT 7 8\rHallo\r",
       2, "2:240/5"},
      {"AREA:OLD.ECHO\r\x01"
       "FMPT\rHallo\r",
       2, "2:240/5"},
      {"AREA:OLD.ECHO\rHallo\rSiehe fmpt 4\r", 2, "2:240/5.4"},  // anywhere, any case
      {"AREA:OLD.ECHO\r\x01MSGID: 2:240/500.1@fidonet 1a2b3c4d\r\x01"
       "FMPT 7\r",
       2, "2:240/500.1"},
      {"AREA:OLD.ECHO\r\x01MSGID: 2:240/500 1a2b3c4d\r", 2, "2:240/500"},
      {"AREA:OLD.ECHO\r\x01msgid: 2:240/500.2@FidoNet 1a2b3c4d\r", 2, "2:240/500.2"},
      {"AREA:OLD.ECHO\r\x01MSGID: 02:0240/0500.0 1a2b3c4d\r", 2, "2:240/500"},
      {"AREA:OLD.ECHO\r\x01MSGID: 2:65535/65535 1\r", 2, "2:65535/65535"},
      // MSGID addresses that are none: the header's address (with FMPT).
      {"AREA:OLD.ECHO\r\x01MSGID: 2:99999/70000.9 1\r\x01"
       "FMPT 3\r",
       2, "2:240/5.3"},
      {"AREA:OLD.ECHO\r\x01MSGID: 2:240/502 12@34\r", 2, "2:240/5"},
      {"AREA:OLD.ECHO\r\x01MSGID: 240/505 1a2b3c4d\r", 2, "2:240/5"},
      {"AREA:OLD.ECHO\r\x01MSGID: 2:240/50X 1a2b3c4d\r", 2, "2:240/5"},
      {"AREA:OLD.ECHO\r\x01MSGID: 2:1/1\r\x01"
       "FLAGS DIR@x 1234\r",
       2, "2:240/5"},
      {"AREA:OLD.ECHO\r\x01MSGID: 2:1/1\x1b[2J@x 1234\r", 2, "2:240/5"},
      // 20 characters without "@" or blank give no MSGID address.
      {"AREA:OLD.ECHO\r\x01"
       "FMPT 3\r\x01MSGID:2:240/500.12345678901234567\r",
       2, "2:240/5.3"},
      {"AREA:OLD.ECHO\rHallo\r", 1, "2:240/5"},  // the header's zone is not used
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address + " from " + c.text);
    MailSystem sys;
    sys.Configure({"MSGANALLE"});
    MsgHeader header = PosterHeader("Hans Meier", 240, 5);
    header.origZone = static_cast<int16_t>(c.zone);
    sys.AddBad("1.msg", BuildMessage(header, c.text));
    sys.Run();
    EXPECT_EQ(sys.Log(),
              LogOfRun({LogLine('+', "Bad-Mail BAD\\1.msg"), LogLine('!', "OLD.ECHO -> NEW.TECHNIK "),
                        LogLine('+', "MSG an " + c.address)}));
    EXPECT_EQ(MaskTimes(sys.NoticeList()), "15.07.2012 hh:mm:ss #OLD.ECHO @" + c.address + "\r\n");
  }
}

// Without MSGANALLE only downlinks are told; a downlink listed twice is
// reported twice. A poster who is no downlink is not told, and the mail flag
// is set all the same.
TEST(WholeRunTest, OnlyDownlinksAreToldWithoutMsgAnAlle) {
  REQUIRE_FAKETIME();
  MailSystem sys;
  sys.Configure({"DOWNLINK 2:240/5", "downlink 2:240/77", "DOWNLINK 2:240/5"});
  sys.AddBad("1.msg", Message("AREA:OLD.ECHO\rHallo\r", "Dora Downlink", 240, 5));
  sys.AddBad("2.msg", Message("AREA:OLD.ECHO\rHallo\r", "Uwe Unbekannt", 240, 6));
  RunResult run = sys.Run();

  EXPECT_EQ(run.out, Console(ScanLine("BAD\\1.msg") + FoundLines("OLD.ECHO", "NEW.TECHNIK") +
                             "Downlink: 2:240/5\nDownlink: 2:240/5\n" + MsgFileLine("NETMAIL\\1.msg") +
                             ScanLine("BAD\\2.msg") + FoundLines("OLD.ECHO", "NEW.TECHNIK") +
                             "Keine Wartung erforderlich...\n"));
  EXPECT_EQ(ListDir(sys / "netmail"), std::vector<std::string>{"1.msg"});
  EXPECT_TRUE(Contains(TextOf(sys.Netmail("1.msg")),
                       "Bitte bestelle - falls erforderlich - das Echo 'NEW.TECHNIK' und erstelle "
                       "die Mail in diesem Echo.\r\r"));
  EXPECT_EQ(MaskTimes(sys.NoticeList()), "15.07.2012 hh:mm:ss #OLD.ECHO @2:240/5\r\n");
  EXPECT_EQ(sys.Log(),
            LogOfRun({LogLine('+', "Bad-Mail BAD\\1.msg"), LogLine('!', "OLD.ECHO -> NEW.TECHNIK "),
                      LogLine('+', "MSG an 2:240/5"), LogLine('+', "Bad-Mail BAD\\2.msg"),
                      LogLine('!', "OLD.ECHO -> NEW.TECHNIK ")}));
}

TEST(WholeRunTest, MailFlagWithoutAnyNotice) {
  REQUIRE_FAKETIME();
  MailSystem sys;
  sys.Configure();
  sys.AddBad("1.msg", Message("AREA:OLD.ECHO\rHallo\r", "Uwe Unbekannt", 240, 6));
  RunResult run = sys.Run();
  EXPECT_EQ(run.out, Console(ScanLine("BAD\\1.msg") + FoundLines("OLD.ECHO", "NEW.TECHNIK")));
  EXPECT_EQ(ReadFile(sys / "KANDU.FLG"), "");
  EXPECT_TRUE(PathExists(sys / "KANDU.FLG"));
  EXPECT_FALSE(PathExists(sys / "kandu.snd"));
  EXPECT_EQ(ListDir(sys / "netmail"), std::vector<std::string>{});
  EXPECT_EQ(sys.Log(),
            LogOfRun({LogLine('+', "Bad-Mail BAD\\1.msg"), LogLine('!', "OLD.ECHO -> NEW.TECHNIK ")}));
}

// WARTEZEIT 7 on 15.07.2012: a line of 09.07. still withholds the notice,
// one of 08.07. no longer does; lines match on echo and address together.
TEST(WholeRunTest, NoticeWithheldWithinTheWaitingTime) {
  REQUIRE_FAKETIME();
  struct Case {
    std::string line;
    bool withheld;
  };
  const Case cases[] = {
      {"09.07.2012 10:00:00 #OLD.ECHO @2:240/5\r\n", true},
      {"08.07.2012 23:59:59 #OLD.ECHO @2:240/5\r\n", false},
      {"15.07.2012 08:00:00 #old.echo @2:240/5\r\n", true},  // matched upper-cased
      {"14.07.2012 10:00:00 #HARDWARE.GER @2:240/5\r\n", false},
      {"14.07.2012 10:00:00 #OLD.ECHO @2:240/5.1\r\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    MailSystem sys;
    sys.Configure({"MSGANALLE", "WARTEZEIT 7"});
    WriteFile(sys / "kandu.snd", c.line);
    sys.AddBad("1.msg", Message("AREA:OLD.ECHO\rHallo\r"));
    RunResult run = sys.Run();
    std::string scanned = ScanLine("BAD\\1.msg") + FoundLines("OLD.ECHO", "NEW.TECHNIK");
    std::vector<std::string> logged = {LogLine('+', "Bad-Mail BAD\\1.msg"),
                                       LogLine('!', "OLD.ECHO -> NEW.TECHNIK ")};
    if (c.withheld) {
      logged.push_back(LogLine('!', "Keine MSG an 2:240/5, da noch keine 7 Tage her. "));
      logged.push_back(LogLine('-', "Nichts zu tun"));
      EXPECT_EQ(run.out, Console(scanned + "Nichts zu tun...\nKeine Wartung erforderlich...\n"));
      EXPECT_EQ(sys.NoticeList(), c.line);
      EXPECT_EQ(ListDir(sys / "netmail"), std::vector<std::string>{});
      EXPECT_FALSE(PathExists(sys / "KANDU.FLG"));
    } else {
      logged.push_back(LogLine('+', "MSG an 2:240/5"));
      EXPECT_EQ(run.out,
                Console(scanned + MsgFileLine("NETMAIL\\1.msg") + "Keine Wartung erforderlich...\n"));
      EXPECT_EQ(MaskTimes(sys.NoticeList()),
                MaskTimes(c.line) + "15.07.2012 hh:mm:ss #OLD.ECHO @2:240/5\r\n");
      EXPECT_TRUE(PathExists(sys / "KANDU.FLG"));
    }
    EXPECT_EQ(sys.Log(), LogOfRun(logged));
  }
}

// Within one run the notice list grows as notices are written: the second
// message of a poster in the same echo is not told again, while the same
// poster in another old echo is.
TEST(WholeRunTest, SecondMessageOfARunIsWithheld) {
  REQUIRE_FAKETIME();
  MailSystem sys;
  sys.Configure({"MSGANALLE", "WARTEZEIT 14"});
  sys.AddBad("1.msg", Message("AREA:OLD.ECHO\rEins\r"));
  sys.AddBad("2.msg", Message("AREA:OLD.ECHO\rZwei\r"));
  sys.AddBad("3.msg", Message("AREA:HARDWARE.GER\rDrei\r"));
  RunResult run = sys.Run();
  EXPECT_EQ(run.out, Console(ScanLine("BAD\\1.msg") + FoundLines("OLD.ECHO", "NEW.TECHNIK") +
                             MsgFileLine("NETMAIL\\1.msg") + ScanLine("BAD\\2.msg") +
                             FoundLines("OLD.ECHO", "NEW.TECHNIK") + ScanLine("BAD\\3.msg") +
                             FoundLines("HARDWARE.GER", "NEW.TECHNIK") + MsgFileLine("NETMAIL\\2.msg") +
                             "Keine Wartung erforderlich...\n"));
  EXPECT_EQ(MaskTimes(sys.NoticeList()),
            "15.07.2012 hh:mm:ss #OLD.ECHO @2:240/5\r\n"
            "15.07.2012 hh:mm:ss #HARDWARE.GER @2:240/5\r\n");
  EXPECT_EQ(sys.Log(),
            LogOfRun({LogLine('+', "Bad-Mail BAD\\1.msg"), LogLine('!', "OLD.ECHO -> NEW.TECHNIK "),
                      LogLine('+', "MSG an 2:240/5"), LogLine('+', "Bad-Mail BAD\\2.msg"),
                      LogLine('!', "OLD.ECHO -> NEW.TECHNIK "),
                      LogLine('!', "Keine MSG an 2:240/5, da noch keine 14 Tage her. "),
                      LogLine('+', "Bad-Mail BAD\\3.msg"), LogLine('!', "HARDWARE.GER -> NEW.TECHNIK "),
                      LogLine('+', "MSG an 2:240/5")}));
}

// A downlink in a run with echo changing and AREAFIX: subscribed to the
// replacement echo first, then told.
TEST(WholeRunTest, DownlinkIsSubscribedByAreafix) {
  REQUIRE_FAKETIME();
  MailSystem sys;
  sys.Configure({"ECHOAENDERN", "DOWNLINK 2:240/5", "AREAFIX areafix.txt AreaFix @Downlink +@ErsatzEcho"});
  WriteFile(sys / "areafix.txt", "Anfrage eines frueheren Laufs\r\n");
  sys.AddBad("1.msg", Message("AREA:OLD.ECHO\r\x01MSGID: 2:240/5 1a2b3c4d\rHallo\r"));
  RunResult run = sys.Run();

  EXPECT_EQ(run.out, Console(ScanLine("BAD\\1.msg") + FoundLines("OLD.ECHO", "NEW.TECHNIK") +
                             "Downlink: 2:240/5\n" + MsgFileLine("NETMAIL\\1.msg") +
                             "Keine Wartung erforderlich...\n"));
  // Behind the request that still waits.
  EXPECT_EQ(ReadFile(sys / "areafix.txt"),
            "Anfrage eines frueheren Laufs\r\nAreaFix 2:240/5 +NEW.TECHNIK\r\n");
  EXPECT_EQ(sys.Log(),
            LogOfRun({LogLine('+', "Bad-Mail BAD\\1.msg"), LogLine('!', "OLD.ECHO -> NEW.TECHNIK "),
                      LogLine('!', "Mail geaendert -> NEW.TECHNIK "),
                      LogLine('!', "Echo: NEW.TECHNIK fuer 2:240/5 aufgeschaltet."),
                      LogLine('+', "MSG an 2:240/5")}));
  EXPECT_TRUE(EndsWith(TextOf(sys.Netmail("1.msg")),
                       NoticeText(NoticeTo("Hans Meier", NoticeRequest::kMovedDownlink)) +
                           std::string(1, '\0')));
  EXPECT_EQ(sys.Bad("1.msg"), Message("AREA:NEW.TECHNIK\r\x01MSGID: 2:240/5 1a2b3c4d\r"
                                      "## Original posted to <OLD.ECHO>\r\rHallo\r"));
}

TEST(WholeRunTest, NoticeIsCopiedIntoNetmailOut) {
  REQUIRE_FAKETIME();
  MailSystem sys;
  sys.Configure({"MSGANALLE", "NETMAILOUT out"});
  MakeDir(sys / "out");
  WriteFile(sys / "out/3.msg", "alt");
  sys.AddBad("1.msg", Message("AREA:OLD.ECHO\rHallo\r"));
  RunResult run = sys.Run();
  EXPECT_EQ(run.out, Console(ScanLine("BAD\\1.msg") + FoundLines("OLD.ECHO", "NEW.TECHNIK") +
                             MsgFileLine("NETMAIL\\1.msg") + "Keine Wartung erforderlich...\n"));
  EXPECT_EQ(ListDir(sys / "out"), (std::vector<std::string>{"3.msg", "4.msg"}));
  EXPECT_EQ(ListDir(sys / "netmail"), std::vector<std::string>{"1.msg"});
  EXPECT_GT(sys.Netmail("1.msg").size(), kMsgHeaderSize);
  EXPECT_EQ(ReadFile(sys / "out/4.msg"), sys.Netmail("1.msg"));
}

// The notice takes one more than the highest number in the netmail directory;
// only regular files named "*.msg" count, and their leading digits.
TEST(WholeRunTest, NoticeNumber) {
  REQUIRE_FAKETIME();
  struct Case {
    const char* what;
    std::vector<std::string> files;
    std::vector<std::string> dirs;
    std::string shown;    // the name shown on the console
    std::string written;  // where the notice is
  };
  const Case cases[] = {
      {"gap", {"1.msg", "2.msg", "7.msg"}, {}, "8.msg", "8.msg"},
      {"no digits", {"abc.msg"}, {}, "1.msg", "1.msg"},
      {"leading zeros", {"0007.msg"}, {}, "8.msg", "8.msg"},
      {"other files", {"2.MSG", ".9.msg", "12.txt", "15.msg.bak"}, {"30.msg"}, "3.msg", "3.msg"},
      // A directory of the chosen name does not count and is not replaced:
      // the notice takes the next number, and the console names that file.
      {"directory of the chosen name", {}, {"1.msg"}, "2.msg", "2.msg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MailSystem sys;
    sys.Configure({"MSGANALLE"});
    for (const std::string& f : c.files) WriteFile(sys / ("netmail/" + f), "alt");
    for (const std::string& d : c.dirs) MakeDir(sys / ("netmail/" + d));
    sys.AddBad("1.msg", Message("AREA:OLD.ECHO\rHallo\r"));
    RunResult run = sys.Run();
    EXPECT_EQ(run.out, Console(ScanLine("BAD\\1.msg") + FoundLines("OLD.ECHO", "NEW.TECHNIK") +
                               MsgFileLine("NETMAIL\\" + c.shown) + "Keine Wartung erforderlich...\n"));
    EXPECT_GT(sys.Netmail(c.written).size(), kMsgHeaderSize);
    EXPECT_EQ(ListDir(sys / "netmail").size(), c.files.size() + c.dirs.size() + 1);
  }
}

// Without a netmail directory the notice cannot be written: the run says
// so (console and log) and goes on; the poster is not listed, the mail flag
// not made and the marker kept, so that the next run tells him.
TEST(WholeRunTest, MissingNetmailDirectory) {
  REQUIRE_FAKETIME();
  MailSystem sys;
  sys.Configure({"MSGANALLE"});
  rmdir((sys / "netmail").c_str());
  sys.AddBad("1.msg", Message("AREA:OLD.ECHO\rHallo\r"));
  sys.AddBad("2.msg", Message("AREA:UNBEKANNT\rHallo\r"));
  RunResult run = sys.Run();
  EXPECT_EQ(run.out, Console(ScanLine("BAD\\1.msg") + FoundLines("OLD.ECHO", "NEW.TECHNIK") +
                             MsgFileLine("NETMAIL\\1.msg") +
                             "\nIch kann die Datei NETMAIL\\1.msg nicht oeffnen !?!\n" +
                             ScanLine("BAD\\2.msg") + "Bad-Mail BAD\\2.msg nicht relevant...\n"));
  EXPECT_EQ(sys.Log(),
            LogOfRun({LogLine('+', "Bad-Mail BAD\\1.msg"), LogLine('!', "OLD.ECHO -> NEW.TECHNIK "),
                      LogLine('?', "Ich kann die Datei NETMAIL\\1.msg nicht oeffnen "),
                      LogLine('-', "Bad-Mail BAD\\2.msg nicht relevant.")}));
  EXPECT_FALSE(PathExists(sys / "kandu.snd"));
  EXPECT_FALSE(PathExists(sys / "KANDU.FLG"));
  EXPECT_FALSE(PathExists(sys / "netmail"));
}

// A notice list that cannot be read (a directory of that name) ends the
// run before anyone is told: the list could name him.
TEST(WholeRunTest, NoticeListThatCannotBeRead) {
  REQUIRE_FAKETIME();
  MailSystem sys;
  sys.Configure({"MSGANALLE"});
  MakeDir(sys / "kandu.snd");
  sys.AddBad("1.msg", Message("AREA:OLD.ECHO\rHallo\r"));
  RunResult run = sys.Run();
  EXPECT_EQ(run.out, Console(ScanLine("BAD\\1.msg") + FoundLines("OLD.ECHO", "NEW.TECHNIK") +
                             "\nIch kann die Datei kandu.snd nicht lesen !?!\n" + "Nichts zu tun...\n"));
  EXPECT_EQ(ListDir(sys / "netmail"), std::vector<std::string>{});
  EXPECT_EQ(ListDir(sys / "kandu.snd"), std::vector<std::string>{});
}

// A working copy that cannot be created skips the message; the run goes on.
TEST(WholeRunTest, WorkingCopyThatCannotBeCreated) {
  REQUIRE_FAKETIME();
  MailSystem sys;
  sys.Configure({"MSGANALLE", "ECHOAENDERN"});
  const std::string first = Message("AREA:OLD.ECHO\r\x01MSGID: 2:240/5 1\rHallo\r");
  sys.AddBad("1.msg", first);
  // Anything else under the working copy's name is removed first; a
  // directory that holds something cannot be.
  MakeDir(sys / "bad/1.msx");
  WriteFile(sys / "bad/1.msx/inside", "");
  sys.AddBad("2.msg", Message("AREA:OLD.ECHO\rHallo\r", "Erika", 240, 6));
  RunResult run = sys.Run();
  EXPECT_EQ(run.out, Console(ScanLine("BAD\\1.msg") + "\nIch kann die Datei BAD\\1.msx nicht oeffnen !?!\n" +
                             ScanLine("BAD\\2.msg") + FoundLines("OLD.ECHO", "NEW.TECHNIK") +
                             MsgFileLine("NETMAIL\\1.msg") + "Keine Wartung erforderlich...\n"));
  EXPECT_EQ(sys.Log(),
            LogOfRun({LogLine('?', "Datei: BAD\\1.msx kann nicht geoeffnet werden! "),
                      LogLine('+', "Bad-Mail BAD\\2.msg"), LogLine('!', "OLD.ECHO -> NEW.TECHNIK "),
                      LogLine('!', "Mail geaendert -> NEW.TECHNIK "), LogLine('+', "MSG an 2:240/6")}));
  EXPECT_EQ(sys.Bad("1.msg"), first);
  EXPECT_EQ(sys.Bad("2.msg"),
            Message("AREA:NEW.TECHNIK\r## Original posted to <OLD.ECHO>\r\rHallo\r", "Erika", 240, 6));
}

// A symbolic link under the working copy's name (here to a device that
// takes no byte) is removed, never written through: the copy is a new file
// of the message's own, and the message is moved whole.
TEST(WholeRunTest, LinkUnderTheWorkingCopysNameIsNeverWrittenThrough) {
  REQUIRE_FAKETIME();
  MailSystem sys;
  sys.Configure({"MSGANALLE", "ECHOAENDERN"});
  const std::string original = Message("AREA:OLD.ECHO\r\x01MSGID: 2:240/5 1\rHallo\r");
  sys.AddBad("1.msg", original);
  ASSERT_EQ(symlink("/dev/full", (sys / "bad/1.msx").c_str()), 0);
  RunResult run = sys.Run();
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out, Console(ScanLine("BAD\\1.msg") + FoundLines("OLD.ECHO", "NEW.TECHNIK") +
                             MsgFileLine("NETMAIL\\1.msg") + "Keine Wartung erforderlich...\n"));
  EXPECT_EQ(ReadRegular(sys / "bad/1.msg"),
            Message("AREA:NEW.TECHNIK\r\x01MSGID: 2:240/5 1\r## Original posted to <OLD.ECHO>\r\rHallo\r"));
  EXPECT_EQ(ListDir(sys / "bad"), kBadAfterRun);
}
