// The notices leave the system: crashmail scans the robot's netmail
// directory, exports the notices to the uplink, and the uplink's crashmail
// tosses the packet into its own netmail area.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "crashmail/crashmail_support.h"

using namespace crashmail;

namespace {

// The text of a stored message up to its closing NUL.
std::string TextBeforeNul(const std::string& message) {
  std::string text = TextOf(message);
  return text.substr(0, text.find('\0'));
}

std::string MsgidLine(const std::string& text) {
  size_t at = text.find("\x01MSGID:");
  if (at == std::string::npos) return "";
  return text.substr(at, text.find('\r', at) - at);
}

}  // namespace

// Every notice arrives with the names, subject, date and text that the robot
// wrote, and with both addresses as crashmail reads them from INTL, TOPT and
// FMPT (points included); none is rejected, none is lost, and the sysop's old
// 1.msg is not sent.
TEST(NoticesOutTest, UplinkReceivesEveryNoticeAsWritten) {
  REQUIRE_CRASHMAIL();
  BadMailSystem sys;
  ToolRun toss = sys.TossPosters();
  ASSERT_EQ(toss.exitCode, 0) << toss.out;
  ASSERT_EQ(sys.RunRobot().exitCode, 1);

  // The notices as the robot left them, before crashmail marks them sent.
  std::vector<std::string> notices;
  std::string imports;
  for (const std::string& name : MessageFiles(sys / "netmail"))
    if (name != "1.msg") notices.push_back(ReadFile(sys / ("netmail/" + name)));
  for (const Poster& p : Posters())
    if (!p.newEcho.empty()) imports += " " + p.address.FourD();
  ASSERT_EQ(notices.size(), 5u);

  ToolRun scan = sys.tosser.Run({"SCAN"});
  ASSERT_EQ(scan.exitCode, 0) << scan.out;
  EXPECT_TRUE(Contains(scan.out, "5 messages exported")) << scan.out;
  // All of it is routed to the uplink, as one packet of unpacked netmail.
  ASSERT_EQ(ListDir(sys.tosser.Outbound()), std::vector<std::string>{"00f00001.out"}) << scan.out;

  // The uplink imports netmail for the posters' addresses, no other.
  Tosser uplink(sys / "uplink");
  MakeDir(uplink.root + "/netmail");
  MakeDir(uplink.root + "/bad");
  uplink.Configure(kUplink, "NODE " + kOwn.FourD() + " \"\" \"\"\n"
                            "NETMAIL \"NETMAIL\" " + kUplink.FourD() + " MSG \"" + uplink.root + "/netmail\"\n"
                            "IMPORT" + imports + "\n"
                            "AREA \"BAD\" " + kUplink.FourD() + " MSG \"" + uplink.root + "/bad\"\n");
  uplink.Deliver("4d2e0002", ReadFile(sys.tosser.Outbound() + "/00f00001.out"));
  ToolRun arrival = uplink.Run({"TOSS"});
  ASSERT_EQ(arrival.exitCode, 0) << arrival.out;
  EXPECT_EQ(MessageFiles(uplink.root + "/bad"), std::vector<std::string>{}) << arrival.out;
  std::vector<std::string> arrived;
  for (const std::string& name : MessageFiles(uplink.root + "/netmail"))
    arrived.push_back(ReadFile(uplink.root + "/netmail/" + name));
  ASSERT_EQ(arrived.size(), notices.size()) << arrival.out;

  for (const std::string& notice : notices) {
    std::string text = TextBeforeNul(notice);
    SCOPED_TRACE(FieldAt(notice, kTo, 36) + " " + MsgidLine(text));
    const std::string* received = nullptr;
    for (const std::string& a : arrived)
      if (MsgidLine(TextBeforeNul(a)) == MsgidLine(text)) received = &a;
    ASSERT_NE(received, nullptr);
    const std::string& got = *received;
    EXPECT_EQ(FieldAt(got, kFrom, 36), FieldAt(notice, kFrom, 36));
    EXPECT_EQ(FieldAt(got, kTo, 36), FieldAt(notice, kTo, 36));
    EXPECT_EQ(FieldAt(got, kSubject, 72), FieldAt(notice, kSubject, 72));
    EXPECT_EQ(FieldAt(got, kDate, 20), FieldAt(notice, kDate, 20));
    for (size_t offset : {kDestZone, kDestNet, kDestNode, kDestPoint, kOrigZone, kOrigNet,
                          kOrigNode, kOrigPoint})
      EXPECT_EQ(WordAt(got, offset), WordAt(notice, offset)) << "header offset " << offset;
    EXPECT_TRUE(WordAt(got, kAttribute) & 0x0001) << "no longer private";
    // The text as written, and behind it only the Via lines of the systems
    // it passed.
    std::string gotText = TextBeforeNul(got);
    ASSERT_EQ(gotText.substr(0, text.size()), text);
    std::string added = gotText.substr(text.size());
    for (size_t at = 0; at < added.size();) {
      size_t end = added.find('\r', at);
      ASSERT_NE(end, std::string::npos) << added;
      EXPECT_EQ(added.substr(at, 5), "\x01Via ") << added;
      at = end + 1;
    }
  }
}
