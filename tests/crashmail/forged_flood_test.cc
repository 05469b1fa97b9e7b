// A flood of forged posts: one packet of the uplink with 2,000 messages
// into a retired echo, each under a MSGID of another system. crashmail puts
// them all into BAD; the robot writes at most NOTIZGRENZE notices a run (100
// by default), and the next runs take the rest.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "crashmail/crashmail_support.h"

using namespace crashmail;

namespace {

constexpr int kForged = 2000;

std::string FloodPacket() {
  std::vector<PacketMessage> messages;
  for (int i = 0; i < kForged; ++i) {
    const std::string forged = "2:" + std::to_string(1000 + i / 100) + "/" + std::to_string(i % 100 + 1);
    messages.push_back(EchoMessage(kUplink, kOwn, "Wer auch immer", "Werbung",
                                   "AREA:OLD.ECHO\r\x01MSGID: " + forged + " " +
                                       std::to_string(10000000 + i) +
                                       "\rKauft!\rSEEN-BY: 240/1 100\r\x01PATH: 240/1\r"));
  }
  return Packet(kUplink, kOwn, messages);
}

TEST(ForgedFloodTest, TwoThousandForgedPostsGiveAHundredNoticesARun) {
  REQUIRE_CRASHMAIL();
  BadMailSystem sys;
  sys.tosser.Deliver("4d2e0f00", FloodPacket());
  ToolRun toss = sys.tosser.Run({"TOSS"});
  ASSERT_EQ(toss.exitCode, 0) << toss.out;
  ASSERT_EQ(MessageFiles(sys / "bad").size(), size_t{kForged});

  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    RunResult result = sys.RunRobot();
    EXPECT_EQ(result.exitCode, 1) << result.err;
    // netmail/ holds its 1.msg of before and the notices of the runs so far.
    EXPECT_EQ(MessageFiles(sys / "netmail").size(), size_t(1 + 100 * run));
    EXPECT_EQ(CountOf(result.out, "\nNotizgrenze 100 erreicht, der Rest folgt im naechsten Lauf.\n"), 1u);
    EXPECT_EQ(CountOf(result.out, "Scanne  : "), 100u);
  }
}

}  // namespace
