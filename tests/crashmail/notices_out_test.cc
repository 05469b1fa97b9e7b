// The notices leave the system: crashmail scans the robot's netmail
// directory, exports the notices to the uplink, and the uplink's crashmail
// tosses the packet into its own netmail area.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "crashmail/crashmail_support.h"

using namespace crashmail;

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
  uplink.Configure(kUplink, "NODE " + kOwn.FourD() +
                                " \"\" \"\"\n"
                                "NETMAIL \"NETMAIL\" " +
                                kUplink.FourD() + " MSG \"" + uplink.root +
                                "/netmail\"\n"
                                "IMPORT" +
                                imports +
                                "\n"
                                "AREA \"BAD\" " +
                                kUplink.FourD() + " MSG \"" + uplink.root + "/bad\"\n");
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
    ExpectArrivedWhole(got, notice);
  }
}
