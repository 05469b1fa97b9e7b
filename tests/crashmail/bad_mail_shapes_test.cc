// Bad mail in the shapes crashmail gives it, written byte by byte: the
// tosser's block behind the area line decides whether a message is moved,
// the origin line names the poster where the header does not, and the
// packet of a moved message carries what the robot wrote.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "files/msg_header.h"
#include "support/notice_text.h"

using namespace e2e;

namespace {

const char kBlock[] = "PKTORIG:2:240/1.0\rPKTDEST:2:240/100.0\r";

// A message as crashmail stores bad mail: net and node 0 in the header.
std::string CrashmailMessage(const std::string& text, const std::string& name = "Hans Meier") {
  return BuildMessage(PosterHeader(name, 0, 0), text);
}

}  // namespace

// A downlink's post that the tosser refused: the message keeps its bytes and
// its time, no working copy replaces it, the downlink is not subscribed, and
// the notice asks it to post the message again; list line and mail flag as
// for any notice.
TEST(BadMailShapesTest, RefusedMessageStaysAndItsPosterIsAskedToPostAgain) {
  REQUIRE_FAKETIME();
  MailSystem sys;
  sys.Configure({"MSGANALLE", "ECHOAENDERN", "DOWNLINK 2:240/5",
                 "AREAFIX areafix.txt AreaFix @Downlink +@ErsatzEcho"});
  const std::string original = CrashmailMessage(
      "AREA:OLD.ECHO\rPKTORIG:2:240/5.0\rPKTDEST:2:240/100.0\r"
      "ERROR:Node does not receive this area\r\x01MSGID: 2:240/5 1a2b3c4d\rHallo\r");
  sys.AddBad("1.msg", original);
  RunResult run = sys.Run();

  EXPECT_EQ(run.out, Console(ScanLine("BAD\\1.msg") + FoundLines("OLD.ECHO", "NEW.TECHNIK") +
                             "Downlink: 2:240/5\nBleibt in BAD: Node does not receive this area\n" +
                             MsgFileLine("NETMAIL\\1.msg") + "Keine Wartung erforderlich...\n"));
  EXPECT_EQ(sys.Bad("1.msg"), original);
  EXPECT_EQ(MtimeOf(sys / "bad/1.msg"), UtcSeconds("2012-07-10 10:00:00"));
  EXPECT_EQ(ListDir(sys / "bad"), (std::vector<std::string>{"1.msg", "lastread.eml"}));
  EXPECT_EQ(sys.Log(),
            LogOfRun({LogLine('+', "Bad-Mail BAD\\1.msg"), LogLine('!', "OLD.ECHO -> NEW.TECHNIK "),
                      LogLine('!', "Bleibt in BAD: Node does not receive this area "),
                      LogLine('+', "MSG an 2:240/5")}));
  EXPECT_TRUE(EndsWith(TextBeforeNul(sys.Netmail("1.msg")),
                       NoticeText({.name = "Hans Meier",
                                   .oldEcho = "OLD.ECHO",
                                   .newEcho = "NEW.TECHNIK",
                                   .description = "\"Technik rund um den Rechner\"",
                                   .origin = "2:240/100",
                                   .request = NoticeRequest::kNotMovedDownlink})));
  EXPECT_FALSE(PathExists(sys / "areafix.txt"));
  EXPECT_EQ(MaskTimes(sys.NoticeList()), "15.07.2012 hh:mm:ss #OLD.ECHO @2:240/5\r\n");
  EXPECT_TRUE(PathExists(sys / "KANDU.FLG"));
}

// The block's shapes through whole runs: which messages stay, what the
// console and the log give as the reason, and which poster is not told
// because a copy of the message reached its echo (a reason cut to "Dupl" is
// no duplicate).
TEST(BadMailShapesTest, OnlyARefusalForTheEchoMovesTheMessage) {
  REQUIRE_FAKETIME();
  struct Case {
    const char* what;
    std::string behindArea;  // the text behind "AREA:OLD.ECHO\r"
    std::string reason;      // empty: the message is moved
  };
  // The origin line names the poster also where the MSGID lies beyond the first chunk.
  const std::string body = "\x01MSGID: 2:240/6 1\rHallo\r * Origin: Box (2:240/6)\r";
  // An ERROR line that begins 10 bytes before the end of the first chunk.
  const std::string toChunkEnd = std::string(kBlock) +
                                 "PKTDEST:" + std::string(1014 - 14 - 38 - 9, 'x') + "\r";
  const Case cases[] = {
      {"unknown area",
       std::string(kBlock) + "ERROR:Unknown area (auto-added but not confirmed)\r" + body, ""},
      {"duplicate", std::string(kBlock) + "ERROR:Duplicate message\r" + body, "Duplicate message"},
      {"not linked", std::string(kBlock) + "ERROR:Node does not receive this area\r" + body,
       "Node does not receive this area"},
      {"no block", body + "ERROR:Duplicate message\r", ""},
      {"block not directly behind the area line",
       "\r" + std::string(kBlock) + "ERROR:Duplicate message\r" + body, ""},
      {"lower case", "pktorig:2:240/1.0\rerror:Duplicate message\r" + body, ""},
      {"several ERROR lines",
       std::string(kBlock) + "ERROR:Unknown area\rERROR:Duplicate message\r" + body, "Duplicate message"},
      {"CR LF line ends", "PKTORIG:2:240/1.0\r\nERROR:Duplicate message\r\n" + body, "Duplicate message"},
      {"cut by the end of the first chunk", toChunkEnd + "ERROR:Duplicate message\r" + body, "Dupl"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MailSystem sys;
    sys.Configure({"MSGANALLE", "ECHOAENDERN"});
    const std::string original = CrashmailMessage("AREA:OLD.ECHO\r" + c.behindArea);
    sys.AddBad("1.msg", original);
    RunResult run = sys.Run();
    const std::string found = FoundLines("OLD.ECHO", "NEW.TECHNIK");
    if (c.reason.empty()) {
      EXPECT_TRUE(Contains(run.out, found + MsgFileLine("NETMAIL\\1.msg"))) << run.out;
      EXPECT_TRUE(Contains(sys.Log(), LogLine('!', "Mail geaendert -> NEW.TECHNIK \r\n"))) << sys.Log();
      EXPECT_TRUE(Contains(sys.Bad("1.msg"), "AREA:NEW.TECHNIK\r"));
    } else {
      const bool duplicate = c.reason.starts_with("Duplicate");
      const std::string told = duplicate ? "" : MsgFileLine("NETMAIL\\1.msg");
      EXPECT_TRUE(Contains(run.out, found + "Bleibt in BAD: " + c.reason + "\n" + told)) << run.out;
      EXPECT_TRUE(Contains(sys.Log(),
                           LogLine('!', "Bleibt in BAD: " + c.reason + " \r\n") +
                               (duplicate ? LogLine('!', "Keine MSG an 2:240/6, Duplikat. ") : "")))
          << sys.Log();
      EXPECT_EQ(PathExists(sys / "netmail/1.msg"), !duplicate);
      EXPECT_FALSE(Contains(sys.Log(), "Mail geaendert")) << sys.Log();
      EXPECT_EQ(sys.Bad("1.msg"), original);
    }
  }
}

// Without echo changing, and with information-only notices, no message is
// moved, so a refusal changes nothing: the console, the log and the notice
// are those of a message without the tosser's block.
TEST(BadMailShapesTest, WithoutMovingARefusalChangesNothing) {
  REQUIRE_FAKETIME();
  const std::vector<std::string> configs[] = {{"MSGANALLE"}, {"MSGANALLE", "ECHOAENDERN", "NURINFO"}};
  for (const std::vector<std::string>& config : configs) {
    SCOPED_TRACE(config.back());
    RunResult runs[2];
    std::string logs[2], notices[2];
    for (int refused = 0; refused < 2; ++refused) {
      MailSystem sys;
      sys.Configure(config);
      std::string error = refused ? "ERROR:Node does not receive this area\r" : "ERROR:Unknown area\r";
      sys.AddBad("1.msg", CrashmailMessage("AREA:OLD.ECHO\r" + std::string(kBlock) + error +
                                           "\x01MSGID: 2:240/6 1\rHallo\r"));
      runs[refused] = sys.Run();
      logs[refused] = sys.Log();
      notices[refused] = TextOf(sys.Netmail("1.msg"));
    }
    EXPECT_EQ(runs[1].out, runs[0].out);
    EXPECT_EQ(logs[1], logs[0]);
    // The two notices differ by their MSGID serial alone.
    ASSERT_EQ(notices[1].size(), notices[0].size());
    EXPECT_EQ(notices[1].substr(50), notices[0].substr(50));
    EXPECT_FALSE(Contains(runs[1].out, "Bleibt"));
  }
}

// A header without net and node, and no MSGID: the last origin line with an
// address names the poster, also far beyond the first chunk, and FMPT does
// not count. Without one, nobody is told: the log says so with the
// address as header and FMPT form it, and the message is moved all the same.
TEST(BadMailShapesTest, OriginLineNamesThePosterWhereTheHeaderDoesNot) {
  REQUIRE_FAKETIME();
  MailSystem sys;
  sys.Configure({"MSGANALLE", "ECHOAENDERN"});
  const std::string longText(3000, 'x');
  sys.AddBad("1.msg",
             CrashmailMessage("AREA:OLD.ECHO\r" + std::string(kBlock) +
                              "ERROR:Unknown area\r\x01"
                              "FMPT 3\r" +
                              longText +
                              "\r * Origin: Erste (1:1/1)\r--- \r * Origin: Box (c) (2:240/6.7@fidonet)\r"));
  sys.AddBad("2.msg", CrashmailMessage("AREA:OLD.ECHO\r\x01"
                                       "FMPT 7\rHallo\r * Origin: Box (keine Adresse)\r"));
  sys.AddBad("3.msg", CrashmailMessage("AREA:OLD.ECHO\rERROR:Duplicate message\rHallo\r"));
  // A MSGID, and a header that names a system: the origin line is not read.
  sys.AddBad("4.msg",
             CrashmailMessage("AREA:OLD.ECHO\r\x01MSGID: 2:240/8 1\rHallo\r * Origin: Box (1:1/1)\r"));
  sys.AddBad("5.msg", Message("AREA:OLD.ECHO\rHallo\r * Origin: Box (1:1/1)\r", "Hans Meier", 240, 9));
  RunResult run = sys.Run();

  const std::string found = FoundLines("OLD.ECHO", "NEW.TECHNIK");
  EXPECT_EQ(run.out, Console(ScanLine("BAD\\1.msg") + found + MsgFileLine("NETMAIL\\1.msg") +
                             ScanLine("BAD\\2.msg") + found + ScanLine("BAD\\3.msg") + found +
                             "Bleibt in BAD: Duplicate message\n" + ScanLine("BAD\\4.msg") + found +
                             MsgFileLine("NETMAIL\\2.msg") + ScanLine("BAD\\5.msg") + found +
                             MsgFileLine("NETMAIL\\3.msg") + "Keine Wartung erforderlich...\n"));
  std::vector<std::string> log;
  for (int i = 1; i <= 5; ++i) {
    log.push_back(LogLine('+', "Bad-Mail BAD\\" + std::to_string(i) + ".msg"));
    log.push_back(LogLine('!', "OLD.ECHO -> NEW.TECHNIK "));
    const char* const tails[] = {"",
                                 "MSG an 2:240/6.7",
                                 "Keine MSG an 2:0/0.7, keine Adresse. ",
                                 "Keine MSG an 2:0/0, keine Adresse. ",
                                 "MSG an 2:240/8",
                                 "MSG an 2:240/9"};
    log.push_back(LogLine('!', i == 3 ? "Bleibt in BAD: Duplicate message "
                                      : "Mail geaendert -> NEW.TECHNIK "));
    log.push_back(LogLine(i == 2 || i == 3 ? '!' : '+', tails[i]));
  }
  EXPECT_EQ(sys.Log(), LogOfRun(log));
  EXPECT_EQ(MaskTimes(sys.NoticeList()),
            "15.07.2012 hh:mm:ss #OLD.ECHO @2:240/6.7\r\n"
            "15.07.2012 hh:mm:ss #OLD.ECHO @2:240/8\r\n"
            "15.07.2012 hh:mm:ss #OLD.ECHO @2:240/9\r\n");
  EXPECT_TRUE(Contains(TextOf(sys.Netmail("1.msg")), "\x01INTL 2:240/6 2:240/100\r"));
  EXPECT_TRUE(Contains(TextOf(sys.Netmail("1.msg")), "\x01TOPT 7\r"));
  EXPECT_TRUE(Contains(sys.Bad("2.msg"), "AREA:NEW.TECHNIK\r"));
  EXPECT_TRUE(Contains(sys.Bad("1.msg"), "\r * Origin: Box (c) (2:240/6.7@fidonet)\r"));
}

// Messages whose poster cannot be told set no mail flag.
TEST(BadMailShapesTest, NoMailFlagWhenNobodyCanBeTold) {
  REQUIRE_FAKETIME();
  MailSystem sys;
  sys.Configure({"MSGANALLE", "ECHOAENDERN"});
  sys.AddBad("1.msg", CrashmailMessage("AREA:OLD.ECHO\rHallo\r"));
  RunResult run = sys.Run();
  EXPECT_EQ(run.out, Console(ScanLine("BAD\\1.msg") + FoundLines("OLD.ECHO", "NEW.TECHNIK")));
  EXPECT_FALSE(PathExists(sys / "KANDU.FLG"));
  EXPECT_FALSE(PathExists(sys / "kandu.snd"));
  EXPECT_EQ(ListDir(sys / "netmail"), std::vector<std::string>{});
}

// The packet of a moved message, byte by byte where the run fixes them: from
// the tosser's PKTORIG link to the system's own address, the stored
// message's names, subject, date, attribute and cost, and as its text the
// rewritten text without the tosser's block, up to the first NUL; the
// message in BAD is rewritten as without a packet directory.
TEST(BadMailShapesTest, PacketHoldsTheMovedMessage) {
  REQUIRE_FAKETIME();
  MailSystem sys;
  sys.Configure({"MSGANALLE", "ECHOAENDERN", "PAKETVERZEICHNIS pkt"});
  MakeDir(sys / "pkt");
  MsgHeader header = PosterHeader("Erika Muster", 0, 0);
  header.Attribute = 0x0102;
  header.cost = 7;
  const std::string kludges = "\x01MSGID: 2:240/6 1\r\x01PID: Test\r";
  sys.AddBad("1.msg", BuildMessage(header, "AREA:OLD.ECHO\r" + std::string(kBlock) + "ERROR:Unknown area\r" +
                                               kludges + "Hallo\r" + std::string(1, '\0') + "Rest"));
  sys.AddBad("2.msg", Message("AREA:OLD.ECHO\r" + kludges + "Moin\r", "Otto", 240, 9));
  sys.AddBad("3.msg", Message("AREA:LOKAL.ECHO\rMoin\r"));
  RunResult run = sys.Run();

  std::vector<std::string> packets = ListDir(sys / "pkt");
  ASSERT_EQ(packets.size(), 2u) << run.out;
  const std::string log = sys.Log();
  const size_t first = log.find("Paket PKT\\" + packets[0] + " \r\n");
  const size_t second = log.find("Paket PKT\\" + packets[1] + " \r\n");
  ASSERT_NE(first, std::string::npos) << log;
  ASSERT_NE(second, std::string::npos) << log;
  EXPECT_LT(log.find("MSG an 2:240/6"), first);
  EXPECT_LT(first, log.find("Bad-Mail BAD\\2.msg"));

  struct Expected {
    int origNet, origNode;  // of the packet's origin
    std::string from, text;
    int attribute, cost;
  };
  const Expected expected[] = {
      {240, 1, "Erika Muster",
       "AREA:NEW.TECHNIK\r" + kludges + "## Original posted to <OLD.ECHO>\r\rHallo\r", 0x0102, 7},
      {240, 100, "Otto", "AREA:NEW.TECHNIK\r" + kludges + "## Original posted to <OLD.ECHO>\r\rMoin\r",
       0x0100, 0},
  };
  for (size_t i = 0; i < packets.size(); ++i) {
    SCOPED_TRACE(packets[i]);
    const Expected& e = expected[i];
    std::string packet = ReadFile(sys / ("pkt/" + packets[i]));
    ASSERT_GT(packet.size(), 58u);
    EXPECT_EQ(WordAt(packet, 0), e.origNode);
    EXPECT_EQ(WordAt(packet, 2), 100);
    EXPECT_EQ(WordAt(packet, 4), 2012);
    EXPECT_EQ(WordAt(packet, 6), 6);
    EXPECT_EQ(WordAt(packet, 8), 15);
    EXPECT_EQ(WordAt(packet, 20), e.origNet);
    EXPECT_EQ(WordAt(packet, 22), 240);
    EXPECT_EQ(packet.substr(26, 8), std::string(8, '\0'));
    EXPECT_EQ(WordAt(packet, 44), 1);
    EXPECT_EQ(WordAt(packet, 46), 2);
    EXPECT_EQ(WordAt(packet, 48), 2);
    EXPECT_EQ(WordAt(packet, 50), 0);
    EXPECT_EQ(WordAt(packet, 52), 0);
    const std::string message = packet.substr(58);
    const int words[] = {2, e.origNode, 100, e.origNet, 240, e.attribute, e.cost};
    for (size_t w = 0; w < 7; ++w) EXPECT_EQ(WordAt(message, 2 * w), words[w]) << "word " << w;
    EXPECT_EQ(message.substr(14), std::string("05 Jul 12  10:00:00") + '\0' + "All" + '\0' + e.from +
                                      '\0' + "Hallo" + '\0' + e.text + std::string(3, '\0'));
  }
  // The message in BAD as without packets: the tosser's block stays in it.
  EXPECT_EQ(sys.Bad("1.msg"),
            BuildMessage(header, "AREA:NEW.TECHNIK\r" + std::string(kBlock) + "ERROR:Unknown area\r" +
                                     kludges + "## Original posted to <OLD.ECHO>\r\rHallo\r" +
                                     std::string(1, '\0') + "Rest"));
  EXPECT_EQ(ListDir(sys / "bad"), (std::vector<std::string>{"1.msg", "2.msg", "3.msg", "lastread.eml"}));
}

// The tosser's block leaves the packet, and the line naming the old echo
// stands behind it, also where a byte 1 stands before the area line or
// within the block.
TEST(BadMailShapesTest, PacketLosesTheBlockWhereverTheLineIsInserted) {
  REQUIRE_FAKETIME();
  struct Case {
    const char* what;
    std::string text, packed;
  };
  const Case cases[] = {
      {"a kludge before the area line",
       "X\x01PID: X\rAREA:OLD.ECHO\rPKTORIG:2:240/1.0\rERROR:Unknown area\rHallo\r",
       "X\x01PID: X\rAREA:NEW.TECHNIK\r## Original posted to <OLD.ECHO>\r\rHallo\r"},
      {"a byte 1 within the block", "AREA:OLD.ECHO\rPKTORIG:2:240/1.0\x01x\rPKTDEST:2:240/100.0\rHallo\r",
       "AREA:NEW.TECHNIK\r## Original posted to <OLD.ECHO>\r\rHallo\r"},
      // Crashmail's bad mail from a node without a MSGID: the only kludge is
      // the PATH behind the origin line, and the line stands behind the block.
      {"only the trailing PATH",
       "AREA:OLD.ECHO\rPKTORIG:2:240/1.0\rERROR:Unknown area\rHallo\r * Origin: Ort (2:240/5)\r\x01PATH: 240/5\r",
       "AREA:NEW.TECHNIK\r## Original posted to <OLD.ECHO>\r\rHallo\r * Origin: Ort (2:240/5)\r\x01PATH: 240/5\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MailSystem sys;
    sys.Configure({"ECHOAENDERN", "PAKETVERZEICHNIS pkt"});
    MakeDir(sys / "pkt");
    sys.AddBad("1.msg", Message(c.text));
    sys.Run();
    std::vector<std::string> packets = ListDir(sys / "pkt");
    ASSERT_EQ(packets.size(), 1u);
    std::string packet = ReadFile(sys / ("pkt/" + packets[0]));
    const std::string start = std::string("Hans Meier") + '\0' + "Hallo" + '\0';
    size_t text = packet.find(start);
    ASSERT_NE(text, std::string::npos);
    EXPECT_EQ(packet.substr(text + start.size()), c.packed + std::string(3, '\0'));
  }
}
