// Three FidoNet nodes on this machine, each with its own crashmail and
// binkd, talking binkp over 127.0.0.1: the hub B (2:240/100), where the
// robot works, and its downlinks A (2:240/5) and C (2:240/7). The hub is
// the node of the examples, set up as their notes say, under a scratch
// tree in place of /var/fido: their kandu.CFG, neuechos.txt, kandu.env and
// crashmail.prefs, and the shipped mail event script, which has the robot
// carry out its areafix requests. C is linked at the hub to the
// replacement echo TECHNIK.GER. Two more nodes talk to the hub the same
// way: its uplink U (2:240/1), the feed of the replacement echoes, and a
// third downlink D (2:240/9), which the hub's sysop has banned from
// TECHNIK.GER.
#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <vector>

#include "network/mailer_support.h"
#include "node/script_support.h"

using namespace network;
using node::ExampleFile;
using node::ReplaceAll;

namespace {

const Address kA{2, 240, 5, 0};
const Address kHub{2, 240, 100, 0};
const Address kC{2, 240, 7, 0};
const Address kBanned{2, 240, 9, 0};  // D; the uplink U is kUplink, 2:240/1
const char kPassword[] = "geheim";
const char kNewEcho[] = "TECHNIK.GER";

// The posts. HARDWARE.GER and OLD.TECHNIK are retired echoes the hub does
// not know; SOFTWARE.GER a retired echo the hub still carries for a
// transition, with A linked and C not; TECHNIK.GER replaces all three.
// TALK.GER, replaced by PLAUDER.GER, is unknown at the hub too.
const Poster kMoved{"Dieter Down",
                    "HARDWARE.GER",
                    "\x01MSGID: 2:240/5 4d2e3001\r\x01PID: Testleser 1.0\r",
                    Body("Hallo Technikfreunde", "2:240/5"),
                    kNewEcho,
                    kA,
                    true};
const Poster kDuplicate{
    "Anna Alt", "SOFTWARE.GER", "\x01MSGID: 2:240/5 4d2e3002\r", Body("Moin", "2:240/5"), kNewEcho, kA,
    true};
const Poster kNotLinked{"Carl Clever",
                        "SOFTWARE.GER",
                        "\x01MSGID: 2:240/7 4d2e3003\r",
                        Body("Hallo", "2:240/7"),
                        kNewEcho,
                        kC,
                        true};
const Poster kMovedByC{"Clara Clever",
                       "OLD.TECHNIK",
                       "\x01MSGID: 2:240/7 4d2e3005\r",
                       Body("Hallo alle", "2:240/7"),
                       kNewEcho,
                       kC,
                       true};
// D's post: D may not write into TECHNIK.GER.
const Poster kBannedPost{
    "Bernd Bann", "HARDWARE.GER", "\x01MSGID: 2:240/9 4d2e3006\r", Body("Servus", "2:240/9"), kNewEcho,
    kBanned,      false};
// Brought by the uplink, with a MSGID that names A: anyone can write that,
// so its poster is told as any poster and subscribes A to nothing.
const Poster kForged{"Fritz Falsch",
                     "TALK.GER",
                     "\x01MSGID: 2:240/5 4d2e3007\r",
                     Body("Hallo Runde", "2:240/5"),
                     "PLAUDER.GER",
                     kA,
                     false};
const Poster kLater{
    "Carl Clever", kNewEcho, "\x01MSGID: 2:240/7 4d2e3004\r", Body("Frage an alle", "2:240/7"), "", kC,
    true};

PacketMessage Post(const Poster& p, const Address& from) {
  return PosterMessage(p, from, kHub, std::to_string(from.net) + "/" + std::to_string(from.node) + " 100",
                       std::to_string(from.net) + "/" + std::to_string(from.node));
}

// A node linked to the hub: crashmail in tosser/ with its netmail, BAD and
// TECHNIK.GER areas, fed by the hub; binkd in binkd/.
struct Node {
  std::string root;
  Address aka;
  Tosser tosser;
  Mailer mailer;

  Node(const std::string& dir, const Address& address)
      : root(dir), aka(address), tosser(dir + "/tosser"), mailer(dir + "/binkd", address, tosser) {
    for (const char* area : {"netmail", "bad", "technik"}) MakeDir(root + "/" + area);
    tosser.Configure(aka, "NODE " + kHub.FourD() +
                              " \"\" \"\"\n"
                              "NETMAIL \"NETMAIL\" " +
                              aka.FourD() + " MSG \"" + root +
                              "/netmail\"\n"
                              "AREA \"BAD\" " +
                              aka.FourD() + " MSG \"" + root +
                              "/bad\"\n"
                              "AREA \"" +
                              kNewEcho + "\" " + aka.FourD() + " MSG \"" + root +
                              "/technik\"\n"
                              "EXPORT %" +
                              kHub.FourD() + "\n");
  }

  // `messages` as one packet for the hub, attached for binkd's next call.
  void Send(const std::string& name, const std::vector<PacketMessage>& messages) const {
    const std::string packet = tosser.Outbound() + "/" + name + ".pkt";
    WriteFile(packet, Packet(aka, kHub, messages));
    const std::string flow = tosser.Outbound() + "/00f00064.flo";
    WriteFile(flow, ReadFile(flow) + "^" + packet + "\n");
  }

  // The stored messages of one of its areas, in the order of their numbers.
  std::vector<std::string> Messages(const std::string& area) const {
    std::vector<std::string> messages;
    for (const std::string& name : MessageFiles(root + "/" + area))
      messages.push_back(ReadFile(root + "/" + area + "/" + name));
    return messages;
  }
};

// The hub: `root` is /var/fido of the examples, crashmail's files in it as
// the example prefs name them, the robot in kandu/; binkd in binkd/.
struct Hub {
  std::string root, work;
  Tosser tosser;
  Mailer mailer;

  explicit Hub(const std::string& dir)
      : root(dir), work(dir + "/kandu"), tosser(dir), mailer(dir + "/binkd", kHub, tosser) {
    // The setup of the notes: the directories, the netmail area's 1.msg, the
    // robot's files in its working directory.
    for (const char* sub : {"bad", "netmail", "echo", "kandu", "kandu/toss"}) MakeDir(root + "/" + sub);
    WriteFile(root + "/netmail/1.msg", "");
    WriteFile(work + "/neuechos.txt", Rebased("neuechos.txt"));
    WriteFile(work + "/kandu.CFG",
              Inserted(Rebased("kandu.CFG"), "DOWNLINK 2:240/7\n", "DOWNLINK 2:240/9\n"));
    WriteFile(work + "/kandu.env",
              ReplaceAll(Rebased("kandu.env"), "/usr/local/bin/kandu", KanduBinary()));
    // D, known and routed as the other downlinks, banned from TECHNIK.GER;
    // and the retired echo that is still carried, with A linked.
    std::string prefs = Rebased("crashmail.prefs");
    prefs = Inserted(prefs, "NODE 2:240/7.0 \"\" \"\"\n", "NODE 2:240/9.0 \"\" \"\"\n");
    prefs = Inserted(prefs, "ROUTE \"2:240/7.*\" \"2:240/7.0\" 2:240/100.0\n",
                     "ROUTE \"2:240/9.*\" \"2:240/9.0\" 2:240/100.0\n");
    prefs = Inserted(prefs,
                     "AREA \"TECHNIK.GER\" 2:240/100.0 MSG \"" + root +
                         "/echo/technik.ger\"\nEXPORT %2:240/1.0 7\n",
                     "BANNED 2:240/9.0\n");
    WriteFile(tosser.Prefs(), prefs + "AREA \"SOFTWARE.GER\" 2:240/100.0 MSG \"" + root +
                                  "/echo/software.ger\"\n"
                                  "EXPORT %2:240/1.0 5\n");
  }

  // `text` with `line` behind the line `after`, which it must hold.
  static std::string Inserted(const std::string& text, const std::string& after, const std::string& line) {
    size_t at = text.find(after);
    if (at == std::string::npos) {
      ADD_FAILURE() << "the example has no line " << after;
      return text;
    }
    return text.substr(0, at + after.size()) + line + text.substr(at + after.size());
  }

  std::string Rebased(const std::string& example) const {
    return ReplaceAll(ReadFile(ExampleFile(example)), "/var/fido", root);
  }
  std::string operator/(const std::string& name) const { return root + "/" + name; }

  // The stored messages of BAD by name.
  std::vector<std::pair<std::string, std::string>> Bad() const {
    std::vector<std::pair<std::string, std::string>> messages;
    for (const std::string& name : MessageFiles(root + "/bad"))
      messages.push_back({name, ReadFile(root + "/bad/" + name)});
    return messages;
  }
};

// The stored message of `messages` whose text holds `part`, or null.
const std::string* WithText(const std::vector<std::string>& messages, const std::string& part) {
  for (const std::string& m : messages)
    if (Contains(TextBeforeNul(m), part)) return &m;
  return nullptr;
}

}  // namespace

// A's user posts into a retired echo; the hub's robot and mail event move
// the message into its replacement echo, which carries it on to C whole,
// tell the poster, and link A to the new echo before the moved messages
// are tossed, so that A receives C's post into another retired echo moved
// by the same run, and C's next post there. A duplicate and a post of a node not linked to the echo that
// the hub's crashmail put into BAD stay there and are never packed; the
// poster of the duplicate is not told, the other is asked to post again.
// D's post into a retired echo stays in BAD too, since D may not write into
// the replacement echo: it reaches no node, D is not subscribed, and its
// poster is asked to post again as any poster. A post that the uplink
// brings with a MSGID naming A is moved, but subscribes A to nothing.
TEST(ThreeNodesTest, AMovedMessageReachesTheNewEchoAndItsPosterIsLinked) {
  REQUIRE_CRASHMAIL();
  if (FindProgram("binkd").empty())
    GTEST_SKIP() << "binkd is not installed: the nodes exchange their mail through it (install the package binkd)";
  TempDir dir;
  Node a(dir / "a", kA), c(dir / "c", kC), d(dir / "d", kBanned), u(dir / "u", kUplink);
  Hub b(dir / "b");
  for (Node* n : {&a, &c, &d, &u}) {
    n->mailer.Link(&b.mailer, kPassword);
    b.mailer.Link(&n->mailer, kPassword);
  }
  std::string why;
  for (Mailer* mailer : {&a.mailer, &b.mailer, &c.mailer, &d.mailer, &u.mailer})
    ASSERT_TRUE(mailer->Start(&why)) << why;

  // A sends the post into the retired echo and one into the carried echo
  // twice; C posts into the carried echo, to which it is not linked, and
  // into another retired echo. D and the uplink post into retired echoes.
  a.Send("4d2e3001", {Post(kMoved, kA), Post(kDuplicate, kA)});
  a.Send("4d2e3002", {Post(kDuplicate, kA)});
  c.Send("4d2e3003", {Post(kNotLinked, kC), Post(kMovedByC, kC)});
  d.Send("4d2e3006", {Post(kBannedPost, kBanned)});
  u.Send("4d2e3007", {Post(kForged, kUplink)});
  for (Node* n : {&a, &c, &d, &u}) ASSERT_TRUE(n->mailer.Poll(&why)) << why;
  ToolRun toss = b.tosser.Run({"TOSS"});
  ASSERT_EQ(toss.exitCode, 0) << toss.out;
  std::vector<std::pair<std::string, std::string>> bad = b.Bad();
  ASSERT_EQ(bad.size(), 6u) << toss.out;
  for (const char* error :
       {"ERROR:Unknown area", "ERROR:Duplicate message", "ERROR:Node does not receive"}) {
    bool found = false;
    for (const auto& [name, message] : bad) found = found || Contains(TextBeforeNul(message), error);
    ASSERT_TRUE(found) << "no message in BAD with " << error;
  }

  // The robot, started elsewhere, then the shipped mail event with the
  // node's settings.
  RunOptions options;
  options.argv0 = "kandu";
  options.args = {"-C", b.work};
  RunResult robot = RunKandu(dir.path, options);
  ASSERT_EQ(robot.exitCode, 1) << robot.err;
  EXPECT_EQ(robot.err, "");
  EXPECT_EQ(ReadFile(b.work + "/areafix.txt"), "2:240/5 +TECHNIK.GER\r\n2:240/7 +TECHNIK.GER\r\n")
      << "only the posters of the moved messages are subscribed";
  const std::vector<std::string> packets = ListDir(b.work + "/toss");
  EXPECT_EQ(packets.size(), 3u) << "three packets: the moved messages";
  for (const std::string& packet : packets)
    EXPECT_FALSE(Contains(ReadFile(b.work + "/toss/" + packet), kBannedPost.body))
        << "D's post was packed";
  for (const auto& [name, message] : b.Bad()) {
    SCOPED_TRACE(name);
    const std::string* before = nullptr;
    for (const auto& [oldName, old] : bad) {
      if (oldName == name) before = &old;
    }
    ASSERT_NE(before, nullptr);
    const std::string from = FieldAt(*before, kFrom, 36);
    if (from == kBannedPost.name) {
      EXPECT_EQ(message, *before) << "moved, though D may not write into " << kNewEcho;
    } else if (Contains(TextBeforeNul(*before), "ERROR:Unknown area")) {
      const std::string echo = from == kForged.name ? kForged.newEcho : kNewEcho;
      EXPECT_TRUE(Contains(TextBeforeNul(message), "AREA:" + echo + "\r")) << "not moved";
    } else {
      EXPECT_EQ(message, *before) << "a message rejected for another reason was changed";
    }
  }
  const std::string log = ReadFile(b.work + "/KANDU.LOG");
  EXPECT_TRUE(Contains(log, " - Bleibt in BAD: 2:240/9 darf nicht in TECHNIK.GER schreiben \r\n")) << log;
  ToolRun event = RunTool({"/bin/sh", ExampleFile("kandu-event.sh"), b.work + "/kandu.env"},
                          {"PATH=/usr/bin:/bin", "HOME=" + b.root, "TZ=UTC", "LC_ALL=C",
                           "CRASHMAIL=" + CrashmailBinary()},
                          dir.path, dir / "event.out");
  EXPECT_EQ(event.exitCode, 0) << event.out;
  EXPECT_EQ(event.out, "") << "the event prints only failures";
  EXPECT_FALSE(PathExists(b.work + "/KANDU.FLG"));
  EXPECT_EQ(ListDir(b.work + "/toss"), std::vector<std::string>{}) << "the packet was not tossed";
  EXPECT_EQ(ReadFile(b.work + "/areafix.txt"), "") << "the request was not carried out";
  EXPECT_TRUE(Contains(ReadFile(b.tosser.Prefs()), "\nEXPORT %2:240/1.0 7 2:240/5.0\n"))
      << ReadFile(b.tosser.Prefs());
  EXPECT_TRUE(Contains(ReadFile(b.tosser.Prefs()), "AREA \"PLAUDER.GER\" 2:240/100.0 MSG \"" + b.root +
                                                       "/echo/plauder.ger\"\nEXPORT %2:240/1.0\n"))
      << "A was linked by the forged MSGID: " << ReadFile(b.tosser.Prefs());

  // The hub calls the downlinks; each tosses what arrived.
  for (const Node* n : {&a, &c, &d}) {
    ASSERT_TRUE(b.mailer.Poll(n->mailer, &why)) << why;
    ToolRun arrival = n->tosser.Run({"TOSS"});
    ASSERT_EQ(arrival.exitCode, 0) << arrival.out;
    EXPECT_EQ(n->Messages("bad"), std::vector<std::string>{}) << arrival.out;
    EXPECT_EQ(ListDir(n->mailer.Insecure()), std::vector<std::string>{}) << "an unprotected session";
    EXPECT_EQ(WithText(n->Messages("technik"), kBannedPost.body), nullptr) << "D's post reached a node";
  }

  // The posters' notices: the movers are told of the move and the
  // subscription, the poster whose post was refused is asked to post again,
  // and the duplicate's poster gets none. D's poster and the poster behind
  // the forged MSGID are told as posters who are no downlinks.
  const std::vector<std::string> atA = a.Messages("netmail"), atC = c.Messages("netmail"),
                                 atD = d.Messages("netmail");
  struct Notice {
    const Poster* poster;
    const std::vector<std::string>* arrived;
    NoticeRequest asked;
  };
  const Notice notices[] = {
      {&kMoved, &atA, NoticeRequest::kMovedDownlink},
      {&kNotLinked, &atC, NoticeRequest::kNotMovedDownlink},
      {&kMovedByC, &atC, NoticeRequest::kMovedDownlink},
      {&kBannedPost, &atD, NoticeRequest::kNotMoved},
      {&kForged, &atA, NoticeRequest::kMoved},
  };
  for (const Notice& n : notices) {
    SCOPED_TRACE(n.poster->name);
    const std::string* notice = nullptr;
    for (const std::string& m : *n.arrived)
      if (FieldAt(m, kTo, 36) == n.poster->name) notice = &m;
    ASSERT_NE(notice, nullptr) << "no notice arrived";
    // With the dates, the postscript and the table of the examples.
    const std::string text =
        NoticeText({.name = n.poster->name,
                    .posted = kPostedDate,
                    .oldEcho = n.poster->echo,
                    .newEcho = n.poster->newEcho,
                    .description = n.poster->newEcho == kNewEcho ? "\"Technik rund um den Rechner\""
                                                                 : "\"Plaudereien aller Art\"",
                    .origin = "2:240/100",
                    .request = n.asked,
                    .changeover = "01.03.2027",
                    .transitionEnd = "01.05.2027",
                    .postscript = "Fragen zur Umstellung? Schreib an den Sysop von 2:240/100."});
    EXPECT_TRUE(Contains(TextBeforeNul(*notice), text)) << TextBeforeNul(*notice);
  }
  EXPECT_EQ(WithText(atA, "Echo " + std::string(kDuplicate.echo)), nullptr)
      << "the duplicate's poster was told";
  EXPECT_EQ(atA.size(), 2u);
  EXPECT_EQ(atC.size(), 2u);
  EXPECT_EQ(atD.size(), 1u);

  // C has A's moved message in the new echo, its text intact, and nothing
  // of the two that stayed in BAD, nor its own moved message.
  const std::vector<std::string> echoAtC = c.Messages("technik");
  ASSERT_EQ(echoAtC.size(), 1u) << "the new echo at C holds more or less than A's moved message";
  const std::string& moved = echoAtC[0];
  EXPECT_EQ(FieldAt(moved, kFrom, 36), kMoved.name);
  EXPECT_EQ(FieldAt(moved, kSubject, 72), "Umzug");
  const std::string text = TextBeforeNul(moved);
  EXPECT_TRUE(Contains(text, kMoved.kludges)) << text;
  EXPECT_TRUE(Contains(text, "## Original posted to <HARDWARE.GER>\r\r" + kMoved.body)) << text;
  for (const char* line : {"PKTORIG:", "PKTDEST:", "ERROR:"}) {
    EXPECT_FALSE(Contains(text, line)) << text;
  }

  // A, linked by the event before the toss, has C's moved message.
  const std::vector<std::string> movedToA = a.Messages("technik");
  const std::string* movedByC = WithText(movedToA, kMovedByC.body);
  ASSERT_NE(movedByC, nullptr) << "C's message moved in the run that linked A did not reach A";
  EXPECT_TRUE(Contains(TextBeforeNul(*movedByC),
                       "## Original posted to <OLD.TECHNIK>\r\r" + kMovedByC.body));

  // C's next post into the new echo reaches A too.
  c.Send("4d2e3004", {Post(kLater, kC)});
  ASSERT_TRUE(c.mailer.Poll(&why)) << why;
  ToolRun later = b.tosser.Run({"TOSS"});
  ASSERT_EQ(later.exitCode, 0) << later.out;
  EXPECT_EQ(b.Bad().size(), 6u) << "C's post went to BAD at the hub: " << later.out;
  ASSERT_TRUE(b.mailer.Poll(a.mailer, &why)) << why;
  ToolRun arrival = a.tosser.Run({"TOSS"});
  ASSERT_EQ(arrival.exitCode, 0) << arrival.out;
  const std::vector<std::string> echoAtA = a.Messages("technik");
  const std::string* reached = WithText(echoAtA, kLater.body);
  EXPECT_NE(reached, nullptr) << "C's post did not reach A";
  EXPECT_EQ(echoAtA.size(), 2u);

  for (Mailer* mailer : {&a.mailer, &b.mailer, &c.mailer, &d.mailer, &u.mailer}) mailer->Stop();
  std::cout << "three nodes: A received " << atA.size() << " notices and " << echoAtA.size()
            << " messages of " << kNewEcho << ", C received " << atC.size() << " notices and "
            << echoAtC.size() << " message of " << kNewEcho << "\n";
}
