// Another program (a tosser, an editor) may put a message into the netmail
// directory while a run works. A notice made after that must take a number
// above it, even though the run holds what it learnt of the directory from
// one message to the next.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
#include <thread>

#include "robust/robust_support.h"

using namespace robust;

namespace {

std::string RetiredFrom(const std::string& poster, int node) {
  return BuildMessage(PosterHeader(poster, 240, node),
                      EchoText("AREA:OLD.ECHO", {"PID: Test 1.0"}, "Text\r"));
}

// Strace holds the run back once the first message's notice is placed and
// its working copy takes the message's time, before the second message is
// read; meanwhile 500.msg appears in the netmail directory. The second
// message's notice must follow it as 501.msg, and nothing is overwritten.
TEST(ForeignNetmailTest, AMessageWrittenBetweenTwoMessagesIsSeenByTheNumbering) {
  if (!StraceInstalled()) GTEST_SKIP() << "strace is not installed";
  TempDir root, scratch;
  LayOutSystem(root.path);
  // A marker older than the messages, so that the first working copy is the
  // first file whose time the run sets.
  const std::time_t written = std::time(nullptr) - 1800;
  WriteFile(root / "bad/lastread.eml", "");
  SetMtime(root / "bad/lastread.eml", written - 1800);
  WriteFile(root / "bad/1.msg", RetiredFrom("Poster 20", 20));
  WriteFile(root / "bad/2.msg", RetiredFrom("Poster 21", 21));
  SetMtime(root / "bad/1.msg", written);
  SetMtime(root / "bad/2.msg", written);
  const std::string foreign = "not a notice of the robot";

  HeldRun run;
  StartHeldRun(&run, root.path, "delay_exit", scratch / "out", scratch / "err");
  AwaitHeld(root / "bad/1.msx");
  std::vector<std::string> before = MsgNames(root / "netmail");
  WriteFile(root / "netmail/500.msg", foreign);
  bool stillHeld = PathExists(root / "bad/1.msx");
  run.thread.join();
  ASSERT_TRUE(stillHeld) << "the run was not held back long enough for the test to mean anything";
  ASSERT_EQ(before, std::vector<std::string>{"1.msg"}) << "held before the first notice was placed";

  EXPECT_EQ(WEXITSTATUS(run.status), 1);
  EXPECT_EQ(MsgNames(root / "netmail"), (std::vector<std::string>{"1.msg", "500.msg", "501.msg"}));
  EXPECT_EQ(ReadFile(root / "netmail/500.msg"), foreign);
  Notice notice;
  ASSERT_TRUE(ParseNotice(ReadFile(root / "netmail/501.msg"), &notice));
  EXPECT_EQ(notice.toName, "Poster 21");
  EXPECT_EQ(ReadFile(scratch / "err"), "");
}

}  // namespace
