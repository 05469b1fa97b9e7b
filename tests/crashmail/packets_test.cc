// The packets of moved messages: crashmail cannot toss its BAD area again,
// so the robot hands every message it moves to it as a packet of its own,
// which crashmail tosses into the replacement echo; and mail that crashmail
// refused for another reason than its echo stays where it is.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "crashmail/crashmail_support.h"

using namespace crashmail;

namespace {

// The packet directory of the robot's system, as the configuration names it.
const char kPacketLine[] = "PAKETVERZEICHNIS pkt\r\n";

std::vector<std::string> PacketFiles(const std::string& dir) {
  std::vector<std::string> names;
  for (const std::string& name : ListDir(dir)) names.push_back(name);
  return names;
}

}  // namespace

// crashmail's bad mail of retired echoes, moved by the robot, and one moved
// message that no tosser's block names a link for (its packet comes from the
// system itself, a point): crashmail takes the packets with TOSSDIR and
// NOSECURITY, as its manual advises for packets made on the system, tosses
// every message into its replacement echo with the robot's text and without
// its own lines, and removes the packets. Nothing lands in BAD.
TEST(PacketsTest, CrashmailTossesTheMovedMessagesIntoTheirNewEchoes) {
  REQUIRE_CRASHMAIL();
  BadMailSystem sys;
  WriteFile(sys / "kandu.CFG", ReadFile(sys / "kandu.CFG") + kPacketLine);
  MakeDir(sys / "pkt");
  ToolRun toss = sys.TossPosters();
  ASSERT_EQ(toss.exitCode, 0) << toss.out;
  const size_t tossed = MessageFiles(sys / "bad").size();
  ASSERT_EQ(tossed, Posters().size()) << toss.out;
  Poster local{"Lokaler Schreiber",
               "OLD.ECHO",
               "\x01MSGID: 2:240/100.1 4d2e1a07\r",
               Body("Hallo vom Point", "2:240/100.1"),
               "NEW.TECHNIK",
               {2, 240, 100, 1}};
  PacketMessage m = PosterMessage(local, kOwn, kOwn, "240/100", "240/100");
  MsgHeader header = PosterHeader(local.name, 240, 100, kPostedDate);
  SetFieldText(header.toUserName, "All");
  SetFieldText(header.subject, "Umzug");
  const std::string localName = std::to_string(tossed + 2) + ".msg";
  WriteFile(sys / ("bad/" + localName), BuildMessage(header, m.text));

  RunResult run = sys.RunRobot();
  ASSERT_EQ(run.exitCode, 1);
  std::vector<Poster> moved;
  for (const Poster& p : Posters())
    if (!p.newEcho.empty()) moved.push_back(p);
  moved.push_back(local);
  std::vector<std::string> packets = PacketFiles(sys / "pkt");
  ASSERT_EQ(packets.size(), moved.size()) << run.out;
  std::string log = ReadFile(sys / "KANDU.LOG");
  for (const std::string& name : packets) {
    EXPECT_EQ(name.size(), 12u) << name;
    EXPECT_EQ(name.find_first_not_of("0123456789abcdef"), 8u) << name;
    EXPECT_EQ(name.substr(8), ".pkt");
    EXPECT_EQ(CountOf(log, " - Paket PKT\\" + name + " \r\n"), 1u) << log;
  }

  // The same point once its tosser knows the replacement echoes.
  Tosser later(sys / "later");
  KnowReplacementEchoes(later);
  ToolRun retoss = later.Run({"TOSSDIR", sys / "pkt", "NOSECURITY"});
  ASSERT_EQ(retoss.exitCode, 0) << retoss.out;
  EXPECT_EQ(MessageFiles(later.root + "/bad"), std::vector<std::string>{}) << retoss.out;
  EXPECT_EQ(PacketFiles(sys / "pkt"), std::vector<std::string>{}) << retoss.out;

  for (const char* echo : {"NEW.TECHNIK", "PLAUDER.GER"}) {
    SCOPED_TRACE(echo);
    std::vector<std::string> files = MessageFiles(later.root + "/" + echo);
    std::vector<std::string> texts;
    for (const std::string& name : files)
      texts.push_back(ReadFile(later.root + "/" + echo + "/" + name));
    size_t expected = 0;
    for (const Poster& p : moved) {
      if (p.newEcho != echo) continue;
      ++expected;
      SCOPED_TRACE(p.name);
      const std::string* imported = nullptr;
      for (const std::string& t : texts)
        if (FieldAt(t, kFrom, 36) == p.name) imported = &t;
      ASSERT_NE(imported, nullptr) << retoss.out;
      EXPECT_EQ(FieldAt(*imported, kTo, 36), "All");
      EXPECT_EQ(FieldAt(*imported, kSubject, 72), "Umzug");
      EXPECT_EQ(FieldAt(*imported, kDate, 20), kPostedDate);
      // The robot's text: the poster's kludges, the line naming the old
      // echo and the poster's text; none of crashmail's own lines.
      std::string text = TextBeforeNul(*imported);
      EXPECT_EQ(text.substr(0, p.kludges.size()), p.kludges) << text;
      EXPECT_TRUE(Contains(text, p.kludges + "## Original posted to <" + p.echo + ">\r\r" + p.body))
          << text;
      for (const char* lead : {"PKTORIG:", "PKTDEST:", "ERROR:", "AREA:"})
        EXPECT_FALSE(Contains(text, lead)) << text;
    }
    EXPECT_EQ(files.size(), expected) << retoss.out;
  }
}

// Mail that crashmail refused as a duplicate, or because its sender does
// not receive the echo, is never carried into the replacement echo: it
// stays in BAD as it is, unpacked. The duplicate's poster is not told (a
// copy reached the echo); the others are asked to post it again there. The
// post with the downlink's MSGID came from another node: no downlink.
TEST(PacketsTest, MailRefusedForAnotherReasonStaysInBad) {
  REQUIRE_CRASHMAIL();
  BadMailSystem sys;
  WriteFile(sys / "kandu.CFG", ReadFile(sys / "kandu.CFG") + kPacketLine);
  MakeDir(sys / "pkt");
  MakeDir(sys / "old");
  // crashmail still has the retired echo, fed by the uplink alone.
  const Address unlinked{2, 240, 7, 0};
  sys.tosser.Configure(kOwn, "NODE " + kUplink.FourD() +
                                 " \"\" \"\"\n"
                                 "NODE " +
                                 unlinked.FourD() +
                                 " \"\" \"\"\n"
                                 "NETMAIL \"NETMAIL\" " +
                                 kOwn.FourD() + " MSG \"" + (sys / "netmail") +
                                 "\"\n"
                                 "AREA \"BAD\" " +
                                 kOwn.FourD() + " MSG \"" + (sys / "bad") +
                                 "\"\n"
                                 "AREA \"OLD.ECHO\" " +
                                 kOwn.FourD() + " MSG \"" + (sys / "old") +
                                 "\"\n"
                                 "EXPORT %" +
                                 kUplink.FourD() + "\n");
  const Poster& erika = Posters()[0];  // OLD.ECHO, MSGID 2:240/6
  // Into OLD.ECHO from a node that is not linked to it: a poster with a
  // MSGID, and the downlink 2:240/5.
  Poster dora = Posters()[2];
  Poster dieter = Posters()[3];
  dora.echo = dieter.echo = "OLD.ECHO";
  std::string twice = Packet(kUplink, kOwn, {PosterMessage(erika, kUplink, kOwn, "240/1 100", "240/1")});
  sys.tosser.Deliver("4d2e0001", twice);
  ASSERT_EQ(sys.tosser.Run({"TOSS"}).exitCode, 0);
  ASSERT_EQ(MessageFiles(sys / "bad"), std::vector<std::string>{}) << "imported into OLD.ECHO";
  sys.tosser.Deliver("4d2e0002", twice);
  sys.tosser.Deliver("4d2e0003", Packet(unlinked, kOwn,
                                        {PosterMessage(dora, unlinked, kOwn, "240/7 100", "240/7"),
                                         PosterMessage(dieter, unlinked, kOwn, "240/7 100", "240/7")}));
  ToolRun toss = sys.tosser.Run({"TOSS"});
  ASSERT_EQ(toss.exitCode, 0) << toss.out;
  const std::vector<std::string> names = MessageFiles(sys / "bad");
  ASSERT_EQ(names, (std::vector<std::string>{"2.msg", "3.msg", "4.msg"})) << toss.out;
  std::vector<std::string> before;
  for (const std::string& name : names) before.push_back(ReadFile(sys / ("bad/" + name)));
  ASSERT_TRUE(Contains(TextOf(before[0]), "\rERROR:Duplicate message\r"));
  ASSERT_TRUE(Contains(TextOf(before[1]), "\rERROR:Node does not receive this area\r"));

  RunResult run = sys.RunRobot();
  ASSERT_EQ(run.exitCode, 1);
  for (size_t i = 0; i < names.size(); ++i)
    EXPECT_EQ(ReadFile(sys / ("bad/" + names[i])), before[i]) << names[i];
  EXPECT_EQ(PacketFiles(sys / "pkt"), std::vector<std::string>{});
  EXPECT_FALSE(PathExists(sys / "areafix.txt"));
  const std::string white = "\x1b[1;37;40m";
  EXPECT_TRUE(Contains(run.out, "neues Echo: NEW.TECHNIK\nBleibt in BAD: Duplicate message\nScanne"))
      << run.out;
  EXPECT_EQ(CountOf(run.out, "neues Echo: NEW.TECHNIK\nBleibt in BAD: Node does not receive this area\n" +
                                 white + "MsgFile : "),
            2u)
      << run.out;
  EXPECT_FALSE(Contains(run.out, "Downlink:")) << run.out;
  std::string log = ReadFile(sys / "KANDU.LOG");
  EXPECT_TRUE(Contains(log, " - Bleibt in BAD: Duplicate message \r\n! ")) << log;
  EXPECT_TRUE(Contains(log, " - Keine MSG an 2:240/6, Duplikat. \r\n")) << log;
  EXPECT_EQ(CountOf(log, " - Bleibt in BAD: Node does not receive this area \r\n"), 2u) << log;
  for (const char* absent : {"Mail geaendert", "Paket", "aufgeschaltet"})
    EXPECT_FALSE(Contains(log, absent)) << log;

  // The other posters are told, and asked to post the message again in the new echo.
  std::vector<std::string> notices;
  for (const std::string& name : MessageFiles(sys / "netmail"))
    if (name != "1.msg") notices.push_back(TextBeforeNul(ReadFile(sys / ("netmail/" + name))));
  ASSERT_EQ(notices.size(), 2u);
  const struct {
    const Poster& poster;
    NoticeRequest asked;
    const char* intl;
  } told[] = {{dora, NoticeRequest::kNotMoved, "\x01INTL 2:240/500 2:240/100\r"},
              {dieter, NoticeRequest::kNotMoved, "\x01INTL 2:240/5 2:240/100\r"}};
  for (size_t i = 0; i < notices.size(); ++i) {
    const std::string text = NoticeText({.name = told[i].poster.name,
                                         .posted = kPostedDate,
                                         .oldEcho = "OLD.ECHO",
                                         .newEcho = "NEW.TECHNIK",
                                         .description = DescriptionOf("NEW.TECHNIK"),
                                         .origin = kOwnAka,
                                         .request = told[i].asked});
    EXPECT_TRUE(EndsWith(notices[i], text)) << notices[i];
    EXPECT_TRUE(Contains(notices[i], told[i].intl)) << notices[i];
  }
  EXPECT_TRUE(PathExists(sys / "KANDU.FLG"));
}
