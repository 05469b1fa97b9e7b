// The link that delivered a message decides, with crashmail's own
// configuration named by TOSSERKONFIG: a node that crashmail would not let
// write into the replacement echo (BANNED, read-only) gets nothing carried
// there by the robot, and a DOWNLINK that crashmail does not know is not
// told that it was subscribed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "crashmail/crashmail_support.h"

using namespace crashmail;

namespace {

const Address kReadOnly{2, 240, 8, 0};
const Address kBanned{2, 240, 9, 0};
const Address kUnknownDownlink{2, 240, 5, 0};  // a DOWNLINK without a NODE line

// A post into the retired echo OLD.ECHO by `name` at `from`, in a packet
// of its own that `from` delivers.
std::string OwnPost(const std::string& name, const Address& from) {
  Poster p{name,
           "OLD.ECHO",
           "\x01MSGID: " + from.Text() + " 4d2e5" + std::to_string(from.node) + "\r",
           Body("Hallo", from.Text()),
           "NEW.TECHNIK",
           from};
  return Packet(from, kOwn,
                {PosterMessage(p, from, kOwn, "240/" + std::to_string(from.node) + " 100",
                               "240/" + std::to_string(from.node))});
}

// The stored message of `dir` from `name`, or empty.
std::string MessageFrom(const std::string& dir, const std::string& name) {
  for (const std::string& file : MessageFiles(dir)) {
    std::string message = ReadFile(dir + "/" + file);
    if (FieldAt(message, kFrom, 36) == name) return message;
  }
  return "";
}

}  // namespace

TEST(DeliveringLinkTest, OnlyALinkThatMayWriteThereIsMovedAndOnlyAKnownDownlinkSubscribed) {
  REQUIRE_CRASHMAIL();
  BadMailSystem sys;
  WriteFile(sys / "kandu.CFG", ReadFile(sys / "kandu.CFG") +
                                   "PAKETVERZEICHNIS pkt\r\nTOSSERKONFIG tosser/crashmail.prefs\r\n");
  MakeDir(sys / "pkt");
  MakeDir(sys / "tosser/new");
  // crashmail knows the replacement echo, not the retired one: the uplink
  // feeds it, 2:240/8 only reads it, 2:240/9 is banned there.
  sys.tosser.Configure(kOwn, "NODE " + kUplink.FourD() + " \"\" \"\"\nNODE " + kReadOnly.FourD() +
                                 " \"\" \"\"\nNODE " + kBanned.FourD() +
                                 " \"\" \"\"\n"
                                 "ROUTE \"*:*/*.*\" \"" +
                                 kUplink.FourD() + "\" " + kOwn.FourD() + "\nNETMAIL \"NETMAIL\" " +
                                 kOwn.FourD() + " MSG \"" + (sys / "netmail") + "\"\nAREA \"BAD\" " +
                                 kOwn.FourD() + " MSG \"" + (sys / "bad") + "\"\nAREA \"NEW.TECHNIK\" " +
                                 kOwn.FourD() + " MSG \"" + (sys / "tosser/new") + "\"\nEXPORT %" +
                                 kUplink.FourD() + " !" + kReadOnly.FourD() + " " + kBanned.FourD() +
                                 "\nBANNED " + kBanned.FourD() + "\n");
  const Poster& erika = Posters()[0];  // brought by the uplink
  sys.tosser.Deliver("4d2e0001",
                     Packet(kUplink, kOwn, {PosterMessage(erika, kUplink, kOwn, "240/1 100", "240/1")}));
  sys.tosser.Deliver("4d2e0002", OwnPost("Rita Read", kReadOnly));
  sys.tosser.Deliver("4d2e0003", OwnPost("Bernd Banned", kBanned));
  sys.tosser.Deliver("4d2e0004", OwnPost("Udo Unknown", kUnknownDownlink));
  ToolRun toss = sys.tosser.Run({"TOSS"});
  ASSERT_EQ(toss.exitCode, 0) << toss.out;
  ASSERT_EQ(MessageFiles(sys / "bad").size(), 4u) << toss.out;
  struct Stays {
    const char* name;
    std::string reason;
  };
  const Stays stays[] = {{"Rita Read", "2:240/8 darf nicht in NEW.TECHNIK schreiben"},
                         {"Bernd Banned", "2:240/9 darf nicht in NEW.TECHNIK schreiben"},
                         {"Udo Unknown", "2:240/5 darf nicht in NEW.TECHNIK schreiben"}};
  std::vector<std::string> before;
  for (const Stays& s : stays) before.push_back(MessageFrom(sys / "bad", s.name));

  RunResult run = sys.RunRobot();
  ASSERT_EQ(run.exitCode, 1) << run.err;
  std::string log = ReadFile(sys / "KANDU.LOG");
  for (size_t i = 0; i < std::size(stays); ++i) {
    SCOPED_TRACE(stays[i].name);
    EXPECT_EQ(MessageFrom(sys / "bad", stays[i].name), before[i]) << "moved";
    EXPECT_TRUE(Contains(run.out, "Bleibt in BAD: " + stays[i].reason + "\n")) << run.out;
    EXPECT_TRUE(Contains(log, " - Bleibt in BAD: " + stays[i].reason + " \r\n")) << log;
  }
  EXPECT_TRUE(Contains(TextOf(MessageFrom(sys / "bad", erika.name)), "AREA:NEW.TECHNIK\r"));
  // The downlink crashmail does not know is told as any poster, and
  // subscribed to nothing.
  EXPECT_FALSE(Contains(run.out, "Downlink:")) << run.out;
  EXPECT_FALSE(Contains(log, "aufgeschaltet")) << log;
  EXPECT_FALSE(PathExists(sys / "areafix.txt"));
  int notices = 0;
  for (const std::string& file : MessageFiles(sys / "netmail")) {
    std::string notice = ReadFile(sys / ("netmail/" + file));
    if (FieldAt(notice, kTo, 36) != "Udo Unknown") continue;
    ++notices;
    EXPECT_TRUE(EndsWith(TextBeforeNul(notice), NoticeText({.name = "Udo Unknown",
                                                            .posted = kPostedDate,
                                                            .oldEcho = "OLD.ECHO",
                                                            .newEcho = "NEW.TECHNIK",
                                                            .description = DescriptionOf("NEW.TECHNIK"),
                                                            .origin = kOwnAka,
                                                            .request = NoticeRequest::kNotMoved})));
  }
  EXPECT_EQ(notices, 1);

  // Tossed as the mail event tosses them, the packets bring the uplink's
  // post alone into the echo, from where it goes to its links.
  ToolRun packets = sys.tosser.Run({"TOSSDIR", sys / "pkt", "NOSECURITY"});
  ASSERT_EQ(packets.exitCode, 0) << packets.out;
  std::vector<std::string> tossed = MessageFiles(sys / "tosser/new");
  ASSERT_EQ(tossed.size(), 1u) << packets.out;
  EXPECT_EQ(FieldAt(ReadFile(sys / ("tosser/new/" + tossed[0])), kFrom, 36), erika.name);
}
