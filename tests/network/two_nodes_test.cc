// Two FidoNet nodes on this machine, each with its own crashmail and binkd:
// the downlink 2:240/5 sends echomail of retired echoes to its hub
// 2:240/100 over binkp; the hub's crashmail tosses it into BAD, the robot
// runs there and writes its notices, the mail event script of the examples
// has crashmail export them, binkd carries them back to the downlink, and
// the downlink's crashmail tosses them into its netmail area.
#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "network/mailer_support.h"

using namespace network;

namespace {

const Address kDownlink{2, 240, 5, 0};  // node A
const Address kHub{2, 240, 100, 0};     // node B, where the robot works
const char kPassword[] = "geheim";

// One node under `root`: its crashmail in tosser/, its binkd in binkd/, and
// the netmail and BAD areas of the tosser.
struct Node {
  std::string root;
  Tosser tosser;
  Mailer mailer;

  Node(const std::string& dir, const Address& aka)
      : root(dir), tosser(dir + "/tosser"), mailer(dir + "/binkd", aka, tosser) {
    MakeDir(root + "/netmail");
    MakeDir(root + "/bad");
  }
  std::string operator/(const std::string& name) const { return root + "/" + name; }
};

// The posters of the crashmail tests whose echo has a replacement: each one
// has an address of its own (a point known only from FMPT, a point of
// another node, a node of another zone, the downlink itself), so each gets
// one notice.
std::vector<Poster> PostersOfRetiredEchoes() {
  std::vector<Poster> posters;
  for (const Poster& p : Posters())
    if (!p.newEcho.empty()) posters.push_back(p);
  return posters;
}

// A packet of the downlink to the hub holding the message of `p`.
std::string PacketOf(const Poster& p) {
  return Packet(kDownlink, kHub, {PosterMessage(p, kDownlink, kHub, "240/5 100", "240/5")});
}

// The kludge lines of `text` that begin with byte 1 and `name`, each
// without its CR.
std::vector<std::string> Kludges(const std::string& text, const std::string& name) {
  std::vector<std::string> lines;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\r', at);
    if (end == std::string::npos) end = text.size();
    if (text.compare(at, name.size() + 1, "\x01" + name) == 0)
      lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

}  // namespace

// Every poster of a retired echo hears back at the downlink: the notice that
// the robot wrote into the hub's netmail area arrives in the downlink's
// netmail area whole (names, subject, date, every address word, and the
// text with its INTL, TOPT and FMPT lines as they are due), and the
// downlink's areafix request is waiting at the hub. One packet per poster
// goes out, one notice per poster is written, and each of them arrives.
TEST(TwoNodesTest, EveryPosterOfARetiredEchoHearsBackAtTheDownlink) {
  REQUIRE_CRASHMAIL();
  if (FindProgram("binkd").empty())
    GTEST_SKIP() << "binkd is not installed: the two nodes exchange their mail through it "
                    "(install the package binkd)";
  const std::vector<Poster> posters = PostersOfRetiredEchoes();
  TempDir dir;
  Node a(dir / "a", kDownlink), b(dir / "b", kHub);

  // The hub: the robot works in b/ on crashmail's BAD and NETMAIL areas; the
  // netmail area holds an old message, crashmail's highwater mark is 1.msg.
  WriteFile(b / "netmail/1.msg", BadMailSystem::OldNetmail());
  WriteFile(b / "neuechos.txt", kTable);
  WriteFile(b / "kandu.CFG",
            "; Kandu/2 bei 2:240/100\n"
            "NEUECHOS neuechos.txt\n"
            "BADVERZEICHNIS bad\n"
            "NETMAILDIR netmail\n"
            "MAINAKA 2:240/100\n"
            "MSGANALLE\n"
            "ECHOAENDERN\n"
            "DOWNLINK 2:240/5\n"
            "AREAFIX areafix.txt AreaFix @Downlink +@ErsatzEcho\n"
            "LOGFILE kandu.log\n"
            "MAILFLAG kandu.flg\n");
  b.tosser.Configure(kHub, "NODE " + kDownlink.FourD() +
                               " \"\" \"\"\n"
                               "ROUTE \"*:*/*.*\" \"" +
                               kDownlink.FourD() + "\" " + kHub.FourD() +
                               "\n"
                               "NETMAIL \"NETMAIL\" " +
                               kHub.FourD() + " MSG \"" + (b / "netmail") +
                               "\"\n"
                               "AREA \"BAD\" " +
                               kHub.FourD() + " MSG \"" + (b / "bad") + "\"\n");
  // The downlink takes the netmail for its own address and for the posters'.
  std::string imports;
  for (const Poster& p : posters)
    if (p.address.Text() != kDownlink.Text()) imports += " " + p.address.FourD();
  a.tosser.Configure(kDownlink, "NODE " + kHub.FourD() +
                                    " \"\" \"\"\n"
                                    "NETMAIL \"NETMAIL\" " +
                                    kDownlink.FourD() + " MSG \"" + (a / "netmail") +
                                    "\"\n"
                                    "IMPORT" +
                                    imports +
                                    "\n"
                                    "AREA \"BAD\" " +
                                    kDownlink.FourD() + " MSG \"" + (a / "bad") + "\"\n");

  a.mailer.Link(&b.mailer, kPassword);
  b.mailer.Link(&a.mailer, kPassword);
  std::string why;
  ASSERT_TRUE(a.mailer.Start(&why)) << why;
  ASSERT_TRUE(b.mailer.Start(&why)) << why;

  // The downlink's echomail, one packet per poster, attached for the hub.
  std::string attached;
  std::vector<std::string> packetNames;
  for (size_t i = 0; i < posters.size(); ++i) {
    std::string name = "4d2e000" + std::to_string(i + 1) + ".pkt";
    WriteFile(a.tosser.Outbound() + "/" + name, PacketOf(posters[i]));
    attached += "^" + a.tosser.Outbound() + "/" + name + "\n";
    packetNames.push_back(name);
  }
  WriteFile(a.tosser.Outbound() + "/00f00064.flo", attached);
  ASSERT_TRUE(a.mailer.Poll(&why)) << why;
  const int packetsSent = static_cast<int>(CountOf(a.mailer.Log(), "sent: "));
  ASSERT_EQ(ListDir(b.tosser.Inbound()), packetNames) << b.mailer.Log();

  // The hub tosses them: every echo is unknown to it.
  ToolRun toss = b.tosser.Run({"TOSS"});
  ASSERT_EQ(toss.exitCode, 0) << toss.out;
  ASSERT_EQ(MessageFiles(b / "bad").size(), posters.size()) << toss.out;

  // The robot as the hub's mail event.
  RunOptions options;
  options.argv0 = "kandu";
  ASSERT_EQ(RunKandu(b.root, options).exitCode, 1);
  std::vector<std::string> notices;
  for (const std::string& name : MessageFiles(b / "netmail"))
    if (name != "1.msg") notices.push_back(ReadFile(b / ("netmail/" + name)));
  const int noticesWritten = static_cast<int>(notices.size());
  EXPECT_EQ(ReadFile(b / "areafix.txt"), "AreaFix 2:240/5 +PLAUDER.GER\r\n");
  EXPECT_EQ(CountOf(ReadFile(b / "KANDU.LOG"), " MSG an "), notices.size());
  ASSERT_TRUE(PathExists(b / "KANDU.FLG")) << "no mail flag";

  // The mail event of the examples has crashmail export the notices (this
  // hub has neither packets nor requests for it).
  ToolRun event = RunTool({"/bin/sh", SourceDir() + "/doc/examples/kandu-event.sh"},
                          {"PATH=/usr/bin:/bin", "HOME=" + b.tosser.root, "TZ=UTC", "LC_ALL=C",
                           "KANDU_DIR=" + b.root, "KANDU_FLAG=" + (b / "KANDU.FLG"),
                           "CRASHMAIL_PREFS=" + b.tosser.Prefs(), "CRASHMAIL=" + CrashmailBinary()},
                          b.root, b / "event.out");
  ASSERT_EQ(event.exitCode, 0) << event.out;
  EXPECT_EQ(event.out, "");
  EXPECT_FALSE(PathExists(b / "KANDU.FLG")) << "the event script left the flag";
  ASSERT_EQ(ListDir(b.tosser.Outbound()), std::vector<std::string>{"00f00005.out"}) << event.out;

  // The hub calls its downlink, whose crashmail tosses what arrived.
  ASSERT_TRUE(b.mailer.Poll(&why)) << why;
  a.mailer.Stop();
  b.mailer.Stop();
  ToolRun arrival = a.tosser.Run({"TOSS"});
  ASSERT_EQ(arrival.exitCode, 0) << arrival.out;
  EXPECT_EQ(MessageFiles(a / "bad"), std::vector<std::string>{}) << arrival.out;
  EXPECT_EQ(ListDir(a.mailer.Insecure()), std::vector<std::string>{}) << "an unprotected session";
  std::vector<std::string> arrived;
  for (const std::string& name : MessageFiles(a / "netmail"))
    arrived.push_back(ReadFile(a / ("netmail/" + name)));
  const int noticesArrived = static_cast<int>(arrived.size());

  RecordProperty("packets_sent", packetsSent);
  RecordProperty("notices_written", noticesWritten);
  RecordProperty("notices_arrived", noticesArrived);
  std::cout << "two nodes: " << packetsSent << " packets sent, " << noticesWritten
            << " notices written, " << noticesArrived << " notices arrived\n";
  EXPECT_EQ(packetsSent, static_cast<int>(posters.size()));
  EXPECT_EQ(noticesWritten, packetsSent);
  EXPECT_EQ(noticesArrived, noticesWritten) << arrival.out;

  for (const Poster& p : posters) {
    SCOPED_TRACE(p.address.Text());
    const std::string* written = nullptr;
    for (const std::string& n : notices)
      if (FieldAt(n, kTo, 36) == p.name) written = &n;
    ASSERT_NE(written, nullptr) << "no notice to " << p.name;
    const std::string& notice = *written;
    const std::string text = TextBeforeNul(notice);

    // As the robot wrote it: from its own system to the poster.
    EXPECT_EQ(FieldAt(notice, kFrom, 36), "Kandu/2");
    EXPECT_EQ(FieldAt(notice, kSubject, 72), NoticeSubject(p.echo));
    EXPECT_EQ(Kludges(text, "INTL "),
              std::vector<std::string>{"\x01INTL " + p.address.WithoutPoint() + " 2:240/100"});
    std::vector<std::string> topt;
    if (p.address.point > 0) topt.push_back("\x01TOPT " + std::to_string(p.address.point));
    EXPECT_EQ(Kludges(text, "TOPT "), topt);
    EXPECT_EQ(Kludges(text, "FMPT "), std::vector<std::string>{}) << "the hub is no point";
    const std::pair<size_t, int> words[] = {{kDestZone, p.address.zone}, {kDestNet, p.address.net},
                                            {kDestNode, p.address.node}, {kDestPoint, p.address.point},
                                            {kOrigZone, kHub.zone},      {kOrigNet, kHub.net},
                                            {kOrigNode, kHub.node},      {kOrigPoint, kHub.point}};
    for (const auto& [offset, value] : words)
      EXPECT_EQ(WordAt(notice, offset), value) << "header offset " << offset;

    // As it arrived at the downlink.
    const std::string* received = nullptr;
    for (const std::string& m : arrived)
      if (MsgidLine(TextBeforeNul(m)) == MsgidLine(text)) received = &m;
    ASSERT_NE(received, nullptr) << "the notice to " << p.name << " did not arrive";
    const std::string& got = *received;
    ExpectArrivedWhole(got, notice);
  }
}
